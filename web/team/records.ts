/**
 * The team folder's records: the signed genesis, join requests, and each member's append-only,
 * hash-chained log. Reading never throws for bad content; folder errors pass through.
 */
import {
  publicIdentity,
  signRecord,
  validIdentity,
  verifyRecord,
  type MemberIdentity,
  type SignedRecord,
  type UnlockedIdentity,
} from "./crypto";
import { own, sha256B64u } from "./encoding";
import { isRecord } from "../store/records";
import type { TeamFolder } from "./folder";

export interface TeamGenesis {
  teamId: string;
  name: string;
  creator: MemberIdentity;
  creatorName?: string;
  createdAt: number;
}

export interface JoinRequest {
  identity: MemberIdentity;
  name: string;
  at: number;
}

export interface LogEntry {
  seq: number;
  prev: string | null;
  deps: Record<string, number>;
  kind: string;
  data: unknown;
  at: number;
}

/** One entry of a log as read: the parsed body and record, and the file text. */
export interface ReadEntry {
  body: LogEntry;
  signed: SignedRecord;
  text: string;
  /** The file text's hash, as the next entry's `prev` names it. */
  hash?: string;
}

export interface LogRejection {
  author: string;
  seq: number;
  reason: string;
}

export const GENESIS_FILE = "team.json";
export const MAX_ENTRY_CHARS = 400_000;
export const MAX_NAME = 200;
export const MAX_ID = 64;

export const REASON_GAP = "Lücke im Protokoll";
export const REASON_BROKEN = "Eintrag beschädigt oder Kette unterbrochen";
export const ERR_ENTRY_TOO_BIG = "Eintrag zu groß";
export const ERR_JOIN_NAME = "Name fehlt oder ist zu lang";

export const AUTHOR_NAME = /^[A-Za-z0-9_-]{1,64}$/;
const ENTRY_NAME = /^\d{8}\.json$/;
const JOIN_NAME = /^([A-Za-z0-9_-]{22})\.json$/;

export const validName = (value: unknown): value is string =>
  typeof value === "string" && value.length >= 1 && value.length <= MAX_NAME;
export const validId = (value: unknown): value is string =>
  typeof value === "string" && value.length >= 1 && value.length <= MAX_ID;

export const entryFile = (seq: number) => `${String(seq).padStart(8, "0")}.json`;
export const logPath = (author: string, seq: number) => `log/${author}/${entryFile(seq)}`;

/** Hash of a whole file text: what the next entry's `prev` names. */
export const fileHash = (text: string) => sha256B64u(text);

/** The compact JSON text of a record, fields in their fixed order. */
export function recordText(record: SignedRecord): string {
  return JSON.stringify({ author: record.author, payload: record.payload, sig: record.sig });
}

/** The record and its parsed payload; throws for anything that is not. */
function parseRecord(text: string): { signed: SignedRecord; body: unknown } {
  const parsed: unknown = JSON.parse(text);
  if (!isRecord(parsed) || typeof parsed.payload !== "string") throw new Error("not a record");
  return { signed: parsed as unknown as SignedRecord, body: JSON.parse(parsed.payload) };
}

export async function writeGenesis(
  folder: TeamFolder,
  founder: UnlockedIdentity,
  name: string,
  teamId: string,
  creatorName?: string,
): Promise<void> {
  const body: TeamGenesis = {
    teamId,
    name: name.trim(),
    creator: publicIdentity(founder),
    ...(creatorName ? { creatorName } : {}),
    createdAt: Date.now(),
  };
  await folder.create(GENESIS_FILE, recordText(await signRecord(founder, body)));
}

export async function readGenesis(folder: TeamFolder): Promise<TeamGenesis | null> {
  const text = await folder.read(GENESIS_FILE);
  if (text === null) return null;
  try {
    const { signed, body } = parseRecord(text);
    if (!isRecord(body)) return null;
    const creatorName = own(body, "creatorName");
    if (!validId(body.teamId) || !validName(body.name)) return null;
    if (creatorName !== undefined && !validName(creatorName)) return null;
    if (!isRecord(body.creator) || !(await validIdentity(body.creator))) return null;
    const creator = body.creator as unknown as MemberIdentity;
    if (!(await verifyRecord(signed, creator))) return null;
    return body as unknown as TeamGenesis;
  } catch {
    return null;
  }
}

export async function writeJoinRequest(
  folder: TeamFolder,
  applicant: UnlockedIdentity,
  name: string,
): Promise<void> {
  const trimmed = name.trim();
  if (!validName(trimmed)) throw new Error(ERR_JOIN_NAME);
  const body: JoinRequest = { identity: publicIdentity(applicant), name: trimmed, at: Date.now() };
  const record = await signRecord(applicant, body);
  await folder.create(`join/${applicant.id}.json`, recordText(record));
}

/** Anything with the replayed team's member records, removed ones included. */
export interface KnownMembers {
  team: { members: { id: string }[] };
}

/** Join requests still waiting, oldest first; anything unreadable is skipped. */
export async function readJoinRequests(
  folder: TeamFolder,
  view: KnownMembers,
): Promise<JoinRequest[]> {
  const members = new Set(view.team.members.map((m) => m.id));
  const found: JoinRequest[] = [];
  for (const file of await folder.list("join")) {
    const match = JOIN_NAME.exec(file);
    if (!match) continue;
    try {
      const text = await folder.read(`join/${file}`);
      if (text === null) continue;
      const { signed, body } = parseRecord(text);
      if (!isRecord(body) || !isRecord(body.identity)) continue;
      const identity = body.identity as unknown as MemberIdentity;
      if (identity.id !== match[1] || !(await validIdentity(identity))) continue;
      if (!(await verifyRecord(signed, identity)) || !validName(body.name)) continue;
      if (members.has(identity.id)) continue;
      found.push(body as unknown as JoinRequest);
    } catch {
      // An unreadable request is simply not shown; its applicant can write a new identity.
    }
  }
  const when = (r: JoinRequest) => (Number.isFinite(r.at) ? r.at : Infinity);
  return found.sort((a, b) => when(a) - when(b) || 0);
}

/** The entry when it is well formed at position seq after prev, else nothing. */
function checkEntry(
  author: string,
  seq: number,
  prev: string | null,
  text: string | null,
): ReadEntry | undefined {
  if (!text || text.length > MAX_ENTRY_CHARS) return undefined;
  try {
    const { signed, body } = parseRecord(text);
    if (signed.author !== author || !isRecord(body)) return undefined;
    if (body.seq !== seq || !Object.hasOwn(body, "prev") || body.prev !== prev) return undefined;
    if (!isRecord(body.deps) || typeof body.kind !== "string") return undefined;
    return { body: body as unknown as LogEntry, signed, text };
  } catch {
    return undefined;
  }
}

/**
 * The author's valid entries in order, up to the first gap or broken entry; a break adds one
 * rejection. Signatures are judged later, by the replay.
 */
export async function readAuthorLog(
  folder: TeamFolder,
  author: string,
  rejections: LogRejection[],
): Promise<ReadEntry[]> {
  const names = (await folder.list(`log/${author}`)).filter((n) => ENTRY_NAME.test(n)).sort();
  let usable = 0;
  while (usable < names.length && names[usable] === entryFile(usable + 1)) usable++;
  // Read (and hash) the files of the unbroken run at once; the chain is then walked in order.
  const texts = await Promise.all(
    names.slice(0, usable).map((n) => folder.read(`log/${author}/${n}`)),
  );
  const hashes = await Promise.all(texts.map((t) => (t ? fileHash(t) : Promise.resolve(null))));
  const entries: ReadEntry[] = [];
  let prev: string | null = null;
  for (let i = 0; i < usable; i++) {
    const entry = checkEntry(author, i + 1, prev, texts[i]);
    if (!entry) {
      rejections.push({ author, seq: i + 1, reason: REASON_BROKEN });
      return entries;
    }
    prev = hashes[i];
    entries.push({ ...entry, hash: prev ?? undefined });
  }
  if (usable < names.length) rejections.push({ author, seq: usable + 1, reason: REASON_GAP });
  return entries;
}

/** The author names under `log`, in author order (UTF-16 code units). */
export async function logAuthors(folder: TeamFolder): Promise<string[]> {
  return (await folder.list("log")).filter((n) => AUTHOR_NAME.test(n)).sort();
}

/**
 * The genesis and every entry name under `log`, as one text: the entries are create-only, so an
 * unchanged text means a replay would read the same team.
 */
export async function logListing(folder: TeamFolder): Promise<string> {
  const authors = await logAuthors(folder);
  const [genesis, names] = await Promise.all([
    folder.read(GENESIS_FILE),
    Promise.all(authors.map((a) => folder.list(`log/${a}`))),
  ]);
  return JSON.stringify([genesis, authors.map((a, i) => [a, names[i]])]);
}
