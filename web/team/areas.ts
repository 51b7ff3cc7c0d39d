/**
 * Area keys and shared items: the key ring a member can open, a new area's first key, a new
 * generation whenever someone loses read access, keys handed to members who lack them, and the
 * blocks shared into areas. Every operation reads the folder afresh before it decides whom to
 * give keys to or which key to seal with.
 */
import { findLibMatch } from "../library/importing";
import { toSharePayload, validateBlockPayload, type SharePayload } from "../library/shareCode";
import type { LibraryItem } from "../store";
import { appendEntry } from "./append";
import {
  newAreaKey,
  openContent,
  sealContent,
  unwrapAreaKey,
  wrapAreaKey,
  type AreaKey,
  type MemberIdentity,
  type UnlockedIdentity,
} from "./crypto";
import type { TeamFolder } from "./folder";
import {
  canRead,
  lostReadAccess,
  replayTeam,
  type GrantSubject,
  type Right,
  type TeamView,
  type VerifiedFiles,
} from "./replay";
import type { JoinRequest } from "./records";

/** Who writes: my unlocked identity on a team folder whose founder must stay the same. */
export interface TeamActor {
  folder: TeamFolder;
  me: UnlockedIdentity;
  /** The founder's member id every replay must find; none while joining. */
  founder?: string;
  /** Signatures verified before, so that a replay checks only new files. */
  known?: VerifiedFiles;
}

export const ERR_NO_KEY = "Kein Schlüssel für diesen Bereich";
export const ERR_NO_TEAM = "Kein Team in diesem Ordner";

/** An opened item of an area. */
export interface AreaItem {
  id: string;
  text: string;
  author: string;
}

export interface TeamBlock {
  doc: SharePayload;
  author: string;
}

export type PutResult = "same" | "updated" | "created";

export const itemKind = (itemId: string): "prompt" | "block" =>
  itemId.startsWith("p-") ? "prompt" : "block";

/** The folder replayed now; fails when it holds no team (or another founder's). */
export async function replayNow(actor: TeamActor): Promise<TeamView> {
  const view = await replayTeam(actor.folder, actor.founder, actor.known);
  if (!view) throw new Error(ERR_NO_TEAM);
  return view;
}

const known = (view: TeamView) => Object.keys(view.identities);

/** Every wrapped key addressed to me that opens, in the view's order. */
export async function unwrapMyKeys(view: TeamView, me: UnlockedIdentity): Promise<AreaKey[]> {
  const mine = view.keys.filter((w) => w.to === me.id);
  const opened = await Promise.all(mine.map((w) => unwrapAreaKey(w, me)));
  return opened.filter((key): key is AreaKey => key !== undefined);
}

/** The area's key of the highest generation; the first in list order on a tie. */
export function newestKey(keys: readonly AreaKey[], areaId: string): AreaKey | undefined {
  let best: AreaKey | undefined;
  for (const key of keys) {
    if (key.areaId === areaId && (!best || key.gen > best.gen)) best = key;
  }
  return best;
}

/** The highest generation wrapped for anyone in the area; 0 when none. */
export function maxKeyGen(view: TeamView, areaId: string): number {
  return view.keys.reduce((max, w) => (w.areaId === areaId && w.gen > max ? w.gen : max), 0);
}

/** The identities of the active members who may read the area (admins included). */
export function areaReaders(view: TeamView, areaId: string): MemberIdentity[] {
  return view.team.members
    .filter((m) => !m.removed && canRead(view.team, m.id, areaId))
    .map((m) => view.identities[m.id])
    .filter((identity): identity is MemberIdentity => identity !== undefined);
}

/** One keys entry with the key wrapped for each identity; nothing for no identities. */
export async function postKeys(
  actor: TeamActor,
  key: AreaKey,
  recipients: readonly MemberIdentity[],
  view?: TeamView,
): Promise<void> {
  if (recipients.length === 0) return;
  const wrapped = [];
  for (const recipient of recipients) wrapped.push(await wrapAreaKey(key, recipient));
  await appendEntry(
    actor.folder,
    actor.me,
    "keys",
    { areaId: key.areaId, gen: key.gen, wrapped },
    view && known(view),
    actor.known,
  );
}

export async function createTeamArea(
  actor: TeamActor,
  area: { id: string; name: string },
): Promise<AreaKey> {
  await appendEntry(
    actor.folder,
    actor.me,
    "area-create",
    { area: { id: area.id, name: area.name } },
    undefined,
    actor.known,
  );
  const view = await replayNow(actor);
  const key = newAreaKey(area.id, 1);
  await postKeys(actor, key, areaReaders(view, area.id), view);
  return key;
}

/**
 * After a change that may take read access away: a new generation for every area someone can
 * no longer read, wrapped for those who still can. Nothing is sealed again; what was written
 * before stays readable to those who had the older keys.
 */
export async function rotateAreaKeys(actor: TeamActor, before: TeamView): Promise<AreaKey[]> {
  const view = await replayNow(actor);
  const areas = [...new Set(lostReadAccess(before.team, view.team).map((l) => l.areaId))];
  const made: AreaKey[] = [];
  for (const areaId of areas) {
    const key = newAreaKey(areaId, maxKeyGen(view, areaId) + 1);
    await postKeys(actor, key, areaReaders(view, areaId), view);
    made.push(key);
  }
  return made;
}

/**
 * Hands the member every key of my ring for the areas it may read whose generation it lacks,
 * one keys entry per key; the number of entries written.
 */
export async function shareKeysWith(actor: TeamActor, memberId: string): Promise<number> {
  const view = await replayNow(actor);
  const identity = view.identities[memberId];
  if (!identity || !view.team.members.some((m) => m.id === memberId && !m.removed)) return 0;
  const pair = (areaId: string, gen: number) => `${areaId}\u0000${gen}`;
  const has = new Set(view.keys.filter((w) => w.to === memberId).map((w) => pair(w.areaId, w.gen)));
  let written = 0;
  for (const key of await unwrapMyKeys(view, actor.me)) {
    if (has.has(pair(key.areaId, key.gen)) || !canRead(view.team, memberId, key.areaId)) continue;
    await postKeys(actor, key, [identity], view);
    written++;
  }
  return written;
}

export async function shareKeysWithSubject(actor: TeamActor, subject: GrantSubject): Promise<void> {
  const view = await replayNow(actor);
  const ids =
    subject.kind === "member"
      ? [subject.id]
      : (view.team.groups.find((g) => g.id === subject.id)?.memberIds ?? []);
  for (const id of ids) await shareKeysWith(actor, id);
}

export async function admitMember(
  actor: TeamActor,
  request: JoinRequest,
  admin: boolean,
): Promise<void> {
  await appendEntry(
    actor.folder,
    actor.me,
    "member-add",
    { identity: request.identity, name: request.name, ...(admin ? { admin: true } : {}) },
    undefined,
    actor.known,
  );
  await shareKeysWith(actor, request.identity.id);
}

export async function setGrant(
  actor: TeamActor,
  areaId: string,
  subject: GrantSubject,
  right: Right | null,
): Promise<void> {
  const before = await replayNow(actor);
  await appendEntry(
    actor.folder,
    actor.me,
    "grant-set",
    { areaId, subject: { kind: subject.kind, id: subject.id }, right },
    known(before),
  );
  await shareKeysWithSubject(actor, subject);
  await rotateAreaKeys(actor, before);
}

export async function writeGroup(
  actor: TeamActor,
  group: { id: string; name: string; memberIds: string[] },
): Promise<void> {
  const before = await replayNow(actor);
  await appendEntry(
    actor.folder,
    actor.me,
    "group-set",
    { id: group.id, name: group.name, memberIds: group.memberIds },
    known(before),
  );
  await shareKeysWithSubject(actor, { kind: "group", id: group.id });
  await rotateAreaKeys(actor, before);
}

export async function removeTeamGroup(actor: TeamActor, groupId: string): Promise<void> {
  const before = await replayNow(actor);
  await appendEntry(actor.folder, actor.me, "group-remove", { id: groupId }, known(before));
  await rotateAreaKeys(actor, before);
}

export async function removeTeamMember(actor: TeamActor, memberId: string): Promise<void> {
  const before = await replayNow(actor);
  await appendEntry(actor.folder, actor.me, "member-remove", { id: memberId }, known(before));
  await rotateAreaKeys(actor, before);
}

export async function setMemberAdmin(
  actor: TeamActor,
  memberId: string,
  admin: boolean,
): Promise<void> {
  const before = await replayNow(actor);
  await appendEntry(
    actor.folder,
    actor.me,
    "member-update",
    { id: memberId, admin },
    known(before),
  );
  if (admin) await shareKeysWith(actor, memberId);
  else await rotateAreaKeys(actor, before);
}

/**
 * Writes an item of an area, or deletes it (null). The key comes from the folder as it is now,
 * never from a ring held since before a rotation: a member removed meanwhile must not be able
 * to open what is written after.
 */
export async function putContent(
  actor: TeamActor,
  areaId: string,
  itemId: string,
  text: string | null,
): Promise<void> {
  const view = await replayNow(actor);
  let sealed = null;
  if (text !== null) {
    const key = newestKey(await unwrapMyKeys(view, actor.me), areaId);
    if (!key) throw new Error(ERR_NO_KEY);
    sealed = await sealContent(key, text);
  }
  await appendEntry(actor.folder, actor.me, "content", { areaId, itemId, sealed }, known(view));
}

/**
 * The area's items that open with my keys, sorted by id. Every key of the item's generation is
 * tried: two managers rotating at once can each have made one.
 */
export async function readAreaItems(
  view: TeamView,
  ring: readonly AreaKey[],
  areaId: string,
): Promise<AreaItem[]> {
  const items = Object.entries(view.content[areaId] ?? {});
  const opened = await Promise.all(
    items.map(async ([id, item]): Promise<AreaItem | null> => {
      const text = await openItem(ring, areaId, item.sealed);
      return text === null ? null : { id, text, author: item.author };
    }),
  );
  return opened
    .filter((item): item is AreaItem => item !== null)
    .sort((a, b) => a.id.localeCompare(b.id));
}

/** The item's text: null for a deletion or when no key of its area and generation opens it. */
export async function openItem(
  ring: readonly AreaKey[],
  areaId: string,
  sealed: { gen: number } | null,
): Promise<string | null> {
  if (sealed === null) return null;
  for (const key of ring) {
    if (key.areaId !== areaId || key.gen !== sealed.gen) continue;
    const text = await openContent(key, sealed as Parameters<typeof openContent>[1]);
    if (text !== undefined) return text;
  }
  return null;
}

/** The block item text: the block payload as compact JSON. */
export function blockPayloadText(payload: SharePayload): string {
  const { kind, id, title, content, version } = payload;
  return JSON.stringify({ v: 1, kind, id, title, content, version });
}

export function parseTeamBlock(item: AreaItem): TeamBlock | null {
  if (itemKind(item.id) !== "block") return null;
  try {
    const doc = validateBlockPayload(JSON.parse(item.text));
    return doc.id === item.id ? { doc, author: item.author } : null;
  } catch {
    return null;
  }
}

/** The areas I may read. */
export function readableAreas(view: TeamView, myId: string) {
  return view.team.areas.filter((area) => canRead(view.team, myId, area.id));
}

/** Per readable area, its items that open and parse, sorted by their titles. */
export async function readAreaLists<T>(
  view: TeamView,
  ring: readonly AreaKey[],
  myId: string,
  parse: (item: AreaItem) => T | null,
  title: (parsed: T) => string,
): Promise<Record<string, T[]>> {
  const out: Record<string, T[]> = {};
  for (const area of readableAreas(view, myId)) {
    const items = await readAreaItems(view, ring, area.id);
    out[area.id] = items
      .map(parse)
      .filter((parsed): parsed is T => parsed !== null)
      .sort((a, b) => title(a).localeCompare(title(b)));
  }
  return out;
}

/** Per readable area, its blocks that open and validate, by title. */
export function readTeamBlocks(
  view: TeamView,
  ring: readonly AreaKey[],
  myId: string,
): Promise<Record<string, TeamBlock[]>> {
  return readAreaLists(view, ring, myId, parseTeamBlock, (block) => block.doc.title);
}

/** Shares a library item into the area; an unchanged block is not written again. */
export async function putTeamBlock(
  actor: TeamActor,
  areaId: string,
  item: LibraryItem,
  existing: TeamBlock | null,
): Promise<PutResult> {
  const payload = toSharePayload(item);
  if (existing) {
    const { doc } = existing;
    if (
      doc.title === payload.title &&
      doc.content === payload.content &&
      doc.kind === payload.kind
    ) {
      return "same";
    }
    payload.version = Math.max(payload.version, doc.version + 1);
  }
  await putContent(actor, areaId, payload.id, blockPayloadText(payload));
  return existing ? "updated" : "created";
}

export type Relation = "same" | "differs" | "new";

/** How a team block stands to the library: the item it came from or went to, if any. */
export function blockRelation(
  library: readonly LibraryItem[],
  payload: SharePayload,
): { relation: Relation; local?: LibraryItem } {
  const local = findLibMatch(library, payload);
  if (!local) return { relation: "new" };
  const same = local.title === payload.title && local.content === payload.content;
  return { relation: same ? "same" : "differs", local };
}
