/**
 * Share codes: one library item (block code, "KVS1.") or a pack of items and example prompts
 * (pack code, "KVL1.") packed into one line of URL-safe text. The body is base64url, without
 * padding, of a raw deflate stream of the payload's UTF-8 JSON.
 *
 * The payloads and their checks are the exchange form of blocks elsewhere too (team
 * workspaces), so this module holds no view and no store. Every failure of decoding is a
 * `ShareCodeError`; nothing else escapes from the decoders.
 */
import type { LibraryItem, LibraryKind } from "../store/records";

export const BLOCK_PREFIX = "KVS1.";
export const PACK_PREFIX = "KVL1.";

export type ShareCodeReason = "format" | "size" | "invalid";

export class ShareCodeError extends Error {
  readonly reason: ShareCodeReason;
  constructor(reason: ShareCodeReason) {
    super(reason);
    this.name = "ShareCodeError";
    this.reason = reason;
  }
}

export interface SharePayload {
  v: 1;
  kind: LibraryKind;
  id: string;
  title: string;
  content: string;
  version: number;
}

export interface PackPrompt {
  title: string;
  content: string;
}

export type PackLang = "" | "de" | "en" | "fr" | "es" | "it";

export interface PackPayload {
  v: 1;
  id: string;
  title: string;
  description: string;
  lang: PackLang;
  version: number;
  items: SharePayload[];
  prompts: PackPrompt[];
}

interface CodeLimits {
  prefix: string;
  /** Longest accepted code text, prefix included, in characters. */
  maxChars: number;
  /** Largest accepted inflated payload, in bytes. */
  maxBytes: number;
}

export const BLOCK_CODE: CodeLimits = { prefix: BLOCK_PREFIX, maxChars: 100_000, maxBytes: 64_000 };
export const PACK_CODE: CodeLimits = { prefix: PACK_PREFIX, maxChars: 300_000, maxBytes: 400_000 };

export const TITLE_MAX = 200;
export const CONTENT_MAX = 50_000;
const DESCRIPTION_MAX = 500;
const PACK_ITEMS_MAX = 60;
const PACK_PROMPTS_MAX = 10;
const VERSION_MAX = 99_999;
const PACK_LANGS: readonly string[] = ["de", "en", "fr", "es", "it"];

const ID_PATTERN = /^[A-Za-z0-9_-]{8,64}$/;
const CODE_CHARS = /^[A-Za-z0-9_-]+$/;
const CONTROL_RUNS = /[\u0000-\u001F\u007F]+/g;

// ---- payload checks ------------------------------------------------------------------------

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A field of received JSON: only its own keys count, never anything its prototype offers. */
function field(object: JsonObject, key: string): unknown {
  return Object.hasOwn(object, key) ? object[key] : undefined;
}

function invalid(): never {
  throw new ShareCodeError("invalid");
}

/** Control characters become one blank per run, then trimmed; refused when it breaks a rule. */
function textField(value: unknown, max: number, required: boolean): string {
  if (typeof value !== "string") invalid();
  const text = value.replace(CONTROL_RUNS, " ").trim();
  if ((required && text === "") || text.includes("<") || text.includes(">") || text.length > max)
    invalid();
  return text;
}

function contentField(value: unknown): string {
  if (typeof value !== "string") invalid();
  const text = value.replaceAll("\u0000", "");
  if (text.length > CONTENT_MAX) invalid();
  return text;
}

function versionField(value: unknown): number {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= VERSION_MAX
    ? value
    : 1;
}

function idField(value: unknown): string {
  if (typeof value !== "string" || !ID_PATTERN.test(value)) invalid();
  return value;
}

function formatVersion(object: JsonObject): void {
  if (field(object, "v") !== 1) invalid();
}

/** The checked block payload: a new object with exactly its six keys, texts cleaned. */
export function validateBlockPayload(value: unknown): SharePayload {
  if (!isObject(value)) invalid();
  formatVersion(value);
  const kind = field(value, "kind");
  if (kind !== "snippet" && kind !== "template") invalid();
  return {
    v: 1,
    kind,
    id: idField(field(value, "id")),
    title: textField(field(value, "title"), TITLE_MAX, true),
    content: contentField(field(value, "content")),
    version: versionField(field(value, "version")),
  };
}

function packPrompt(value: unknown): PackPrompt {
  if (!isObject(value)) invalid();
  return {
    title: textField(field(value, "title"), TITLE_MAX, true),
    content: contentField(field(value, "content")),
  };
}

/** The checked pack payload; one bad item or prompt refuses the whole pack. */
export function validatePackPayload(value: unknown): PackPayload {
  if (!isObject(value)) invalid();
  formatVersion(value);
  const id = idField(field(value, "id"));
  const title = textField(field(value, "title"), TITLE_MAX, true);
  const description = Object.hasOwn(value, "description")
    ? textField(value.description, DESCRIPTION_MAX, false)
    : "";
  const lang = field(value, "lang");
  const rawItems = field(value, "items");
  if (!Array.isArray(rawItems) || rawItems.length < 1 || rawItems.length > PACK_ITEMS_MAX)
    invalid();
  const items = rawItems.map(validateBlockPayload);
  if (new Set(items.map((item) => item.id)).size !== items.length) invalid();
  let prompts: PackPrompt[] = [];
  if (Object.hasOwn(value, "prompts")) {
    const raw = value.prompts;
    if (!Array.isArray(raw) || raw.length > PACK_PROMPTS_MAX) invalid();
    prompts = raw.map(packPrompt);
  }
  return {
    v: 1,
    id,
    title,
    description,
    lang: typeof lang === "string" && PACK_LANGS.includes(lang) ? (lang as PackLang) : "",
    version: versionField(field(value, "version")),
    items,
    prompts,
  };
}

/** What a library item shares: the first sharer's id travels on, so every copy matches it. */
export function toSharePayload(item: LibraryItem): SharePayload {
  return {
    v: 1,
    kind: item.kind,
    id: item.origin ?? item.id,
    title: item.title,
    content: item.content,
    version: item.version ?? 1,
  };
}

// ---- bytes ---------------------------------------------------------------------------------

function streamOf(bytes: Uint8Array): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(bytes);
      controller.close();
    },
  });
}

function concat(chunks: readonly Uint8Array[], total: number): Uint8Array {
  if (chunks.length === 1) return chunks[0];
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.byteLength;
  }
  return out;
}

/** One raw deflate stream of the bytes. */
export async function deflateRaw(bytes: Uint8Array): Promise<Uint8Array> {
  const reader = streamOf(bytes)
    .pipeThrough(
      new CompressionStream("deflate-raw") as ReadableWritablePair<Uint8Array, Uint8Array>,
    )
    .getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    total += value.byteLength;
  }
  return concat(chunks, total);
}

/**
 * Inflates a raw deflate stream, counting as it goes: once more than `limit` bytes came out
 * the decompression is cancelled, so an oversized payload is never held whole.
 */
async function inflateRawLimited(bytes: Uint8Array, limit: number): Promise<Uint8Array> {
  const reader = streamOf(bytes)
    .pipeThrough(
      new DecompressionStream("deflate-raw") as ReadableWritablePair<Uint8Array, Uint8Array>,
    )
    .getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    let step: ReadableStreamReadResult<Uint8Array>;
    try {
      step = await reader.read();
    } catch {
      invalid();
    }
    if (step.done) break;
    total += step.value.byteLength;
    if (total > limit) {
      reader.cancel().catch(() => {
        // Cancelling a stream that already failed: there is nothing left to stop.
      });
      throw new ShareCodeError("size");
    }
    chunks.push(step.value);
  }
  return concat(chunks, total);
}

const BINARY_CHUNK = 0x8000;

export function toBase64Url(bytes: Uint8Array): string {
  let binary = "";
  for (let at = 0; at < bytes.length; at += BINARY_CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(at, at + BINARY_CHUNK));
  }
  return btoa(binary).replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");
}

function fromBase64Url(body: string): Uint8Array {
  if (body.length % 4 === 1) invalid();
  const padded =
    body.replaceAll("-", "+").replaceAll("_", "/") + "==".slice(0, (4 - (body.length % 4)) % 4);
  let binary: string;
  try {
    binary = atob(padded);
  } catch {
    invalid();
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// ---- codes ---------------------------------------------------------------------------------

/** The code of any JSON value under a prefix; the application itself writes block codes only. */
export async function encodeCode(prefix: string, value: unknown): Promise<string> {
  const bytes = new TextEncoder().encode(JSON.stringify(value));
  return prefix + toBase64Url(await deflateRaw(bytes));
}

function orderedBlock(payload: SharePayload): SharePayload {
  return {
    v: 1,
    kind: payload.kind,
    id: payload.id,
    title: payload.title,
    content: payload.content,
    version: payload.version,
  };
}

/** The block code of a payload, keys in their fixed order and values as they stand. */
export function encodeBlockCode(payload: SharePayload): Promise<string> {
  return encodeCode(BLOCK_PREFIX, orderedBlock(payload));
}

/**
 * The block code of a payload that every reader can import: the payload is checked by the
 * readers' own rules and limits first, and one that a reader would refuse fails here with the
 * reason that reader would give, instead of travelling as a code nobody can use.
 */
export async function shareableBlockCode(payload: SharePayload): Promise<string> {
  validateBlockPayload(payload);
  const bytes = new TextEncoder().encode(JSON.stringify(orderedBlock(payload)));
  if (bytes.byteLength > BLOCK_CODE.maxBytes) throw new ShareCodeError("size");
  const code = BLOCK_PREFIX + toBase64Url(await deflateRaw(bytes));
  if (code.length > BLOCK_CODE.maxChars) throw new ShareCodeError("size");
  return code;
}

async function decodeCode(text: string, limits: CodeLimits): Promise<unknown> {
  const code = text.trim();
  if (!code.startsWith(limits.prefix)) throw new ShareCodeError("format");
  if (code.length > limits.maxChars) throw new ShareCodeError("size");
  const body = code.slice(limits.prefix.length);
  if (!CODE_CHARS.test(body)) invalid();
  const inflated = await inflateRawLimited(fromBase64Url(body), limits.maxBytes);
  let json: string;
  try {
    json = new TextDecoder("utf-8", { fatal: true }).decode(inflated);
  } catch {
    invalid();
  }
  try {
    return JSON.parse(json);
  } catch {
    invalid();
  }
}

/** Runs a decoder so that whatever goes wrong comes out as a `ShareCodeError`. */
async function guarded<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    if (error instanceof ShareCodeError) throw error;
    throw new ShareCodeError("invalid");
  }
}

export function decodeBlockCode(text: string): Promise<SharePayload> {
  return guarded(async () => validateBlockPayload(await decodeCode(text, BLOCK_CODE)));
}

export function decodePackCode(text: string): Promise<PackPayload> {
  return guarded(async () => validatePackPayload(await decodeCode(text, PACK_CODE)));
}

/**
 * The code texts a message may hold after its first `prefix`, shortest first: the code on the
 * prefix's line, then that code with each following line of only code characters appended, for
 * a chat that wrapped the code over several lines. The caller takes the first that decodes.
 */
export function findCodeCandidates(text: string, prefix: string): string[] {
  const at = text.indexOf(prefix);
  if (at < 0) return [];
  const lines = text.slice(at).split(/\r?\n/);
  const first = /^[A-Za-z0-9_-]+/.exec(lines[0].slice(prefix.length));
  if (!first) return [];
  let code = prefix + first[0];
  const candidates = [code];
  for (const line of lines.slice(1)) {
    const piece = line.trim();
    if (piece === "" || !CODE_CHARS.test(piece)) break;
    code += piece;
    candidates.push(code);
  }
  return candidates;
}
