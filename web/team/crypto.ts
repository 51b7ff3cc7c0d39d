/**
 * Team identities and cryptography on the web view's WebCrypto: member ids, signed records,
 * area keys, sealed item texts, wrapped keys and password-protected private keys.
 */
import { AREA_LABEL, MEMBER_LABEL, PROTECT_LABEL, WRAP_LABEL } from "./labels";
import { fromB64u, fromUtf8, randomBytes, sha256B64u, toB64u, utf8 } from "./encoding";
import { isRecord } from "../store/records";

export interface MemberIdentity {
  id: string;
  sign: string;
  box: string;
}

export interface PrivateJwk {
  kty: "EC";
  crv: "P-256";
  x: string;
  y: string;
  d: string;
}

/** Exists only in memory; never written to the team folder. */
export interface UnlockedIdentity extends MemberIdentity {
  signPriv: PrivateJwk;
  boxPriv: PrivateJwk;
}

/** The only persisted form of the private keys: the two private scalars. */
export interface PrivateScalars {
  s: string;
  b: string;
}

export interface SignedRecord {
  author: string;
  payload: string;
  sig: string;
}

export interface AreaKey {
  areaId: string;
  gen: number;
  key: string;
}

export interface SealedContent {
  gen: number;
  iv: string;
  data: string;
}

export interface WrappedKey {
  to: string;
  areaId: string;
  gen: number;
  epk: string;
  iv: string;
  data: string;
}

export interface PasswordProtect {
  v: 1;
  iter: number;
  salt: string;
  iv: string;
  data: string;
}

export const DEFAULT_ITERATIONS = 600_000;
export const MIN_ITERATIONS = 100_000;
export const MAX_ITERATIONS = 5_000_000;
export const MIN_PASSWORD_LENGTH = 12;

const ECDSA = { name: "ECDSA", namedCurve: "P-256" } as const;
const ECDH = { name: "ECDH", namedCurve: "P-256" } as const;
const SIGNATURE = { name: "ECDSA", hash: "SHA-256" } as const;
const POINT_BYTES = 65;

const subtle = () => crypto.subtle;

function generation(gen: unknown): number {
  if (!Number.isSafeInteger(gen) || (gen as number) < 1) throw new Error("invalid generation");
  return gen as number;
}

function text(value: unknown): string {
  if (typeof value !== "string") throw new Error("not a text");
  return value;
}

/** 22 characters of base64url: the member label and both public keys, hashed. */
export async function memberIdOf(sign: string, box: string): Promise<string> {
  return (await sha256B64u(`${MEMBER_LABEL}|${sign}|${box}`)).slice(0, 22);
}

/** The id for people to compare: its first 16 characters in four groups. */
export function fingerprint(id: string): string {
  return (id.slice(0, 16).match(/.{1,4}/g) ?? []).join("\u00b7");
}

function privateJwk(jwk: JsonWebKey): PrivateJwk {
  return { kty: "EC", crv: "P-256", x: text(jwk.x), y: text(jwk.y), d: text(jwk.d) };
}

export async function generateIdentity(): Promise<UnlockedIdentity> {
  const signing = await subtle().generateKey(ECDSA, true, ["sign", "verify"]);
  const agreement = await subtle().generateKey(ECDH, true, ["deriveBits"]);
  const sign = toB64u(new Uint8Array(await subtle().exportKey("raw", signing.publicKey)));
  const box = toB64u(new Uint8Array(await subtle().exportKey("raw", agreement.publicKey)));
  return {
    id: await memberIdOf(sign, box),
    sign,
    box,
    signPriv: privateJwk(await subtle().exportKey("jwk", signing.privateKey)),
    boxPriv: privateJwk(await subtle().exportKey("jwk", agreement.privateKey)),
  };
}

export function publicIdentity(identity: MemberIdentity): MemberIdentity {
  return { id: identity.id, sign: identity.sign, box: identity.box };
}

/** The id matches both keys and each key is 65 bytes; every error gives false. */
export async function validIdentity(value: unknown): Promise<boolean> {
  try {
    if (!isRecord(value)) return false;
    const { id, sign, box } = value;
    if (typeof id !== "string" || typeof sign !== "string" || typeof box !== "string") {
      return false;
    }
    if (fromB64u(sign).length !== POINT_BYTES || fromB64u(box).length !== POINT_BYTES) return false;
    return (await memberIdOf(sign, box)) === id;
  } catch {
    return false;
  }
}

function signedText(author: string, payload: string): Uint8Array<ArrayBuffer> {
  return utf8(`${author}|${payload}`);
}

export async function signRecord(identity: UnlockedIdentity, body: unknown): Promise<SignedRecord> {
  const payload = JSON.stringify(body);
  const key = await subtle().importKey("jwk", identity.signPriv, ECDSA, false, ["sign"]);
  const sig = await subtle().sign(SIGNATURE, key, signedText(identity.id, payload));
  return { author: identity.id, payload, sig: toB64u(new Uint8Array(sig)) };
}

/**
 * Verifies records, keeping each identity's checked and imported key for the verifier's life
 * (one replay), since one author signs many entries.
 */
export class RecordVerifier {
  private readonly keys = new Map<string, Promise<CryptoKey | null>>();

  private key(identity: MemberIdentity): Promise<CryptoKey | null> {
    const cacheKey = `${identity.id}|${identity.sign}|${identity.box}`;
    let key = this.keys.get(cacheKey);
    if (!key) {
      key = (async () => {
        if (!(await validIdentity(identity))) return null;
        return subtle().importKey("raw", fromB64u(identity.sign), ECDSA, false, ["verify"]);
      })().catch(() => null);
      this.keys.set(cacheKey, key);
    }
    return key;
  }

  async verify(record: unknown, identity: MemberIdentity): Promise<boolean> {
    try {
      if (!isRecord(record) || !isRecord(identity)) return false;
      const { author, payload, sig } = record;
      if (typeof author !== "string" || typeof payload !== "string") return false;
      if (author !== identity.id) return false;
      const signature = fromB64u(sig);
      if (signature.length !== 64) return false;
      const key = await this.key(identity);
      if (!key) return false;
      return await subtle().verify(SIGNATURE, key, signature, signedText(author, payload));
    } catch {
      return false;
    }
  }
}

/** The payload is verified as the exact text stored; every error gives false. */
export function verifyRecord(record: SignedRecord, identity: MemberIdentity): Promise<boolean> {
  return new RecordVerifier().verify(record, identity);
}

export function newAreaKey(areaId: string, gen: number): AreaKey {
  return { areaId, gen, key: toB64u(randomBytes(32)) };
}

function areaData(areaId: unknown, gen: unknown): Uint8Array<ArrayBuffer> {
  return utf8(`${AREA_LABEL}|${text(areaId)}|${generation(gen)}`);
}

function aesKey(raw: Uint8Array<ArrayBuffer>, usage: KeyUsage): Promise<CryptoKey> {
  if (raw.length !== 32) throw new Error("invalid key");
  return subtle().importKey("raw", raw, { name: "AES-GCM" }, false, [usage]);
}

function nonce(value: unknown): Uint8Array<ArrayBuffer> {
  const iv = fromB64u(value);
  if (iv.length !== 12) throw new Error("invalid iv");
  return iv;
}

export async function sealContent(key: AreaKey, plain: string): Promise<SealedContent> {
  const iv = randomBytes(12);
  const aes = await aesKey(fromB64u(key.key), "encrypt");
  const data = await subtle().encrypt(
    { name: "AES-GCM", iv, additionalData: areaData(key.areaId, key.gen) },
    aes,
    utf8(plain),
  );
  return { gen: key.gen, iv: toB64u(iv), data: toB64u(new Uint8Array(data)) };
}

/** The item text, or nothing for any failure (other generation, area, tag, bad UTF-8). */
export async function openContent(
  key: AreaKey,
  sealed: SealedContent,
): Promise<string | undefined> {
  try {
    if (!isRecord(sealed) || sealed.gen !== key.gen) return undefined;
    const aes = await aesKey(fromB64u(key.key), "decrypt");
    const plain = await subtle().decrypt(
      { name: "AES-GCM", iv: nonce(sealed.iv), additionalData: areaData(key.areaId, key.gen) },
      aes,
      fromB64u(sealed.data),
    );
    return fromUtf8(plain);
  } catch {
    return undefined;
  }
}

function wrapInfo(to: unknown, areaId: unknown, gen: unknown): Uint8Array<ArrayBuffer> {
  return utf8(`${WRAP_LABEL}|${text(to)}|${text(areaId)}|${generation(gen)}`);
}

async function wrapKey(
  privateKey: CryptoKey,
  publicKey: CryptoKey,
  info: Uint8Array<ArrayBuffer>,
  usage: KeyUsage,
): Promise<CryptoKey> {
  const shared = await subtle().deriveBits({ name: "ECDH", public: publicKey }, privateKey, 256);
  const hkdf = await subtle().importKey("raw", shared, "HKDF", false, ["deriveKey"]);
  return subtle().deriveKey(
    { name: "HKDF", hash: "SHA-256", salt: new Uint8Array(0), info },
    hkdf,
    { name: "AES-GCM", length: 256 },
    false,
    [usage],
  );
}

export async function wrapAreaKey(key: AreaKey, recipient: MemberIdentity): Promise<WrappedKey> {
  const recipientKey = await subtle().importKey("raw", fromB64u(recipient.box), ECDH, false, []);
  const ephemeral = await subtle().generateKey(ECDH, true, ["deriveBits"]);
  const info = wrapInfo(recipient.id, key.areaId, key.gen);
  const aes = await wrapKey(ephemeral.privateKey, recipientKey, info, "encrypt");
  const raw = fromB64u(key.key);
  if (raw.length !== 32) throw new Error("invalid key");
  const iv = randomBytes(12);
  const data = await subtle().encrypt({ name: "AES-GCM", iv, additionalData: info }, aes, raw);
  const epk = await subtle().exportKey("raw", ephemeral.publicKey);
  return {
    to: recipient.id,
    areaId: key.areaId,
    gen: key.gen,
    epk: toB64u(new Uint8Array(epk)),
    iv: toB64u(iv),
    data: toB64u(new Uint8Array(data)),
  };
}

/** My area key from a wrapped one, or nothing for any failure. */
export async function unwrapAreaKey(
  wrapped: WrappedKey,
  me: UnlockedIdentity,
): Promise<AreaKey | undefined> {
  try {
    if (!isRecord(wrapped) || wrapped.to !== me.id) return undefined;
    const info = wrapInfo(wrapped.to, wrapped.areaId, wrapped.gen);
    const mine = await subtle().importKey("jwk", me.boxPriv, ECDH, false, ["deriveBits"]);
    const epk = await subtle().importKey("raw", fromB64u(wrapped.epk), ECDH, false, []);
    const aes = await wrapKey(mine, epk, info, "decrypt");
    const raw = await subtle().decrypt(
      { name: "AES-GCM", iv: nonce(wrapped.iv), additionalData: info },
      aes,
      fromB64u(wrapped.data),
    );
    if (raw.byteLength !== 32) return undefined;
    return { areaId: wrapped.areaId, gen: wrapped.gen, key: toB64u(new Uint8Array(raw)) };
  } catch {
    return undefined;
  }
}

export function privateScalars(identity: UnlockedIdentity): PrivateScalars {
  return { s: identity.signPriv.d, b: identity.boxPriv.d };
}

function jwkFor(publicKey: string, d: string): PrivateJwk {
  const point = fromB64u(publicKey);
  if (point.length !== POINT_BYTES) throw new Error("invalid");
  return {
    kty: "EC",
    crv: "P-256",
    x: toB64u(point.subarray(1, 33)),
    y: toB64u(point.subarray(33, 65)),
    d,
  };
}

/** Rebuilds the unlocked identity and proves both keys work; throws "invalid" otherwise. */
export async function restoreIdentity(
  identity: MemberIdentity,
  scalars: unknown,
): Promise<UnlockedIdentity> {
  const invalid = () => new Error("invalid");
  if (!isRecord(scalars) || typeof scalars.s !== "string" || typeof scalars.b !== "string") {
    throw invalid();
  }
  const pub = publicIdentity(identity);
  let restored: UnlockedIdentity;
  let probe: AreaKey;
  let unwrapped: AreaKey | undefined;
  try {
    restored = {
      ...pub,
      signPriv: jwkFor(pub.sign, scalars.s),
      boxPriv: jwkFor(pub.box, scalars.b),
    };
    const record = await signRecord(restored, { probe: 1 });
    if (!(await verifyRecord(record, pub))) throw invalid();
    probe = newAreaKey("probe", 1);
    unwrapped = await unwrapAreaKey(await wrapAreaKey(probe, pub), restored);
  } catch {
    throw invalid();
  }
  if (!unwrapped || unwrapped.key !== probe.key) throw invalid();
  return restored;
}

async function passwordKey(
  password: string,
  salt: Uint8Array<ArrayBuffer>,
  iterations: number,
  usage: KeyUsage,
): Promise<CryptoKey> {
  const base = await subtle().importKey("raw", utf8(password.normalize("NFKC")), "PBKDF2", false, [
    "deriveKey",
  ]);
  return subtle().deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt, iterations },
    base,
    { name: "AES-GCM", length: 256 },
    false,
    [usage],
  );
}

function protectData(id: string): Uint8Array<ArrayBuffer> {
  return utf8(`${PROTECT_LABEL}|${id}`);
}

/** Throws "short" for a password under 12 characters. */
export async function protectWithPassword(
  identity: MemberIdentity,
  scalars: PrivateScalars,
  password: string,
  iterations: number = DEFAULT_ITERATIONS,
): Promise<PasswordProtect> {
  if (password.length < MIN_PASSWORD_LENGTH) throw new Error("short");
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const key = await passwordKey(password, salt, iterations, "encrypt");
  const plain = utf8(JSON.stringify({ s: scalars.s, b: scalars.b }));
  const data = await subtle().encrypt(
    { name: "AES-GCM", iv, additionalData: protectData(identity.id) },
    key,
    plain,
  );
  return {
    v: 1,
    iter: iterations,
    salt: toB64u(salt),
    iv: toB64u(iv),
    data: toB64u(new Uint8Array(data)),
  };
}

/** The unlocked identity, or nothing for a wrong password, a damaged record or a failed test. */
export async function unlockWithPassword(
  identity: MemberIdentity,
  protect: PasswordProtect,
  password: string,
): Promise<UnlockedIdentity | undefined> {
  try {
    if (!isRecord(protect) || protect.v !== 1) return undefined;
    const { iter, salt, iv, data } = protect;
    if (!Number.isInteger(iter) || iter < MIN_ITERATIONS || iter > MAX_ITERATIONS) return undefined;
    if (typeof salt !== "string" || typeof iv !== "string" || typeof data !== "string") {
      return undefined;
    }
    const key = await passwordKey(password, fromB64u(salt), iter, "decrypt");
    const plain = await subtle().decrypt(
      { name: "AES-GCM", iv: nonce(iv), additionalData: protectData(identity.id) },
      key,
      fromB64u(data),
    );
    return await restoreIdentity(identity, JSON.parse(fromUtf8(plain)));
  } catch {
    return undefined;
  }
}
