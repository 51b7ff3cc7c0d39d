/**
 * The sync file: the synced content as gzip-compressed JSON, encrypted with AES-256-GCM under
 * a key derived (HKDF-SHA-256) from the sync secret and a salt new for every write, in a small
 * JSON envelope. Reading checks the envelope step by step and fails with one code per cause.
 */
import { own } from "../team/encoding";
import { isRecord } from "../store/records";
import type { SyncData } from "../store/docStore";
import { SYNC_FILE_NAME, SYNC_FORMAT, SYNC_ID_LABEL, SYNC_LABEL, SYNC_VERSION } from "./constants";

/** Why a sync file could not be read. */
export type SyncFileError = "format" | "newer" | "corrupt" | "key";

const SALT_BYTES = 16;
const IV_BYTES = 12;
const TAG_BYTES = 16;

const encoder = new TextEncoder();
const utf8 = (text: string) => encoder.encode(text);

function failure(code: SyncFileError): Error {
  return new Error(code);
}

// The engine's own base64 where it has it (far faster on a file of many megabytes).
const native = Uint8Array as unknown as {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>;
  prototype: { toBase64?: () => string };
};

/** Standard base64 with padding. */
export function toBase64(bytes: Uint8Array): string {
  if (native.prototype.toBase64) return (bytes as unknown as { toBase64(): string }).toBase64();
  let binary = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]);
  }
  return btoa(binary);
}

/** Forgiving base64 (ASCII white space skipped, padding optional); throws on anything else. */
export function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  if (native.fromBase64) return native.fromBase64(text);
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

async function pipe(bytes: Uint8Array<ArrayBuffer>, transform: GenericTransformStream) {
  const stream = new Blob([bytes]).stream().pipeThrough(transform);
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

export const gzip = (bytes: Uint8Array<ArrayBuffer>) => pipe(bytes, new CompressionStream("gzip"));
export const gunzip = (bytes: Uint8Array<ArrayBuffer>) =>
  pipe(bytes, new DecompressionStream("gzip"));

/** The file's path in a folder: the folder without trailing separators, "/", the name. */
export function syncFilePath(dir: string): string {
  return `${dir.replace(/[/\\]+$/, "")}/${SYNC_FILE_NAME}`;
}

/** The AES-GCM key of one file, from the secret and the file's salt; never exported. */
export async function deriveSyncKey(secret: string, salt: Uint8Array<ArrayBuffer>) {
  const material = await crypto.subtle.importKey("raw", utf8(secret), "HKDF", false, ["deriveKey"]);
  return crypto.subtle.deriveKey(
    { name: "HKDF", hash: "SHA-256", salt, info: utf8(SYNC_LABEL) },
    material,
    { name: "AES-GCM", length: 256 },
    false,
    ["encrypt", "decrypt"],
  );
}

/** The envelope text of the content; new salt and IV every time. */
export async function sealSyncFile(secret: string, data: SyncData): Promise<string> {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const compressed = await gzip(utf8(JSON.stringify(data)));
  const key = await deriveSyncKey(secret, salt);
  const sealed = new Uint8Array(
    await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, compressed),
  );
  return JSON.stringify({
    format: SYNC_FORMAT,
    v: SYNC_VERSION,
    salt: toBase64(salt),
    iv: toBase64(iv),
    data: toBase64(sealed),
  });
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

function listOf(value: unknown, key: string): unknown[] {
  if (!isRecord(value)) return [];
  const list = own(value, key);
  return Array.isArray(list) ? list : [];
}

/**
 * The content of a sync file, or a failure whose message is the first check that failed:
 * `format` (not one of our files), `newer` (a later format version), `corrupt` (damaged
 * envelope or payload) or `key` (another secret, or a changed byte).
 */
export async function openSyncFile(secret: string, text: string): Promise<SyncData> {
  let envelope: unknown;
  try {
    envelope = JSON.parse(text);
  } catch {
    throw failure("format");
  }
  if (
    !isRecord(envelope) ||
    own(envelope, "format") !== SYNC_FORMAT ||
    !nonEmptyText(own(envelope, "salt")) ||
    !nonEmptyText(own(envelope, "iv")) ||
    !nonEmptyText(own(envelope, "data"))
  ) {
    throw failure("format");
  }
  if (own(envelope, "v") !== SYNC_VERSION) throw failure("newer");

  let salt: Uint8Array<ArrayBuffer>, iv: Uint8Array<ArrayBuffer>, sealed: Uint8Array<ArrayBuffer>;
  try {
    salt = fromBase64(envelope.salt as string);
    iv = fromBase64(envelope.iv as string);
    sealed = fromBase64(envelope.data as string);
  } catch {
    throw failure("corrupt");
  }
  if (iv.length !== IV_BYTES || salt.length === 0 || sealed.length < TAG_BYTES) {
    throw failure("corrupt");
  }

  let plain: Uint8Array<ArrayBuffer>;
  try {
    const key = await deriveSyncKey(secret, salt);
    plain = new Uint8Array(await crypto.subtle.decrypt({ name: "AES-GCM", iv }, key, sealed));
  } catch {
    throw failure("key");
  }

  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder().decode(await gunzip(plain)));
  } catch {
    throw failure("corrupt");
  }
  if (value === null) throw failure("corrupt");
  return {
    library: listOf(value, "library"),
    folders: listOf(value, "folders"),
    nodes: listOf(value, "nodes"),
    docs: listOf(value, "docs"),
  } as SyncData;
}

/** A short fingerprint of the secret, "XXXX-XXXX", equal on devices with the same secret. */
export async function syncIdOf(secret: string): Promise<string> {
  const digest = new Uint8Array(
    await crypto.subtle.digest("SHA-256", utf8(SYNC_ID_LABEL + secret)),
  );
  const hex = [...digest.subarray(0, 4)]
    .map((b) => b.toString(16).padStart(2, "0"))
    .join("")
    .toUpperCase();
  return `${hex.slice(0, 4)}-${hex.slice(4)}`;
}
