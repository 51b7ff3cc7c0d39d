/**
 * The team's state, computed by every client from the folder alone: the genesis and all logs
 * merged in one order that depends only on the files, each entry checked against the rights
 * of the moment, and entries written at the same time as the revocation of the right they
 * need rejected whichever way the merge places them.
 */
import {
  publicIdentity,
  RecordVerifier,
  validIdentity,
  type MemberIdentity,
  type SealedContent,
  type WrappedKey,
} from "./crypto";
import { own } from "./encoding";
import { isRecord } from "../store/records";
import type { TeamFolder } from "./folder";
import {
  logAuthors,
  readAuthorLog,
  readGenesis,
  validId,
  validName,
  type LogRejection,
  type ReadEntry,
  type TeamGenesis,
} from "./records";

export type Right = "read" | "edit" | "manage";

export interface TeamMember {
  id: string;
  name: string;
  admin?: boolean;
  removed?: boolean;
}

export interface TeamGroup {
  id: string;
  name: string;
  memberIds: string[];
}

export interface TeamArea {
  id: string;
  name: string;
  noExport?: boolean;
}

export interface GrantSubject {
  kind: "member" | "group";
  id: string;
}

export interface TeamGrant {
  areaId: string;
  subject: GrantSubject;
  right: Right;
}

export interface TeamState {
  members: TeamMember[];
  groups: TeamGroup[];
  areas: TeamArea[];
  grants: TeamGrant[];
  leaseHours: number;
}

export interface TeamItem {
  sealed: SealedContent | null;
  author: string;
  seq: number;
}

export interface TeamEvent {
  author: string;
  seq: number;
  kind: string;
  data: unknown;
  at?: number;
  error?: string;
}

export interface TeamView {
  genesis: TeamGenesis;
  team: TeamState;
  identities: Record<string, MemberIdentity>;
  tips: Record<string, number>;
  keys: WrappedKey[];
  content: Record<string, Record<string, TeamItem>>;
  rejected: LogRejection[];
  pending: LogRejection[];
  events: TeamEvent[];
}

export type EntryScope =
  | { kind: "member" }
  | { kind: "group" }
  | { kind: "area-create" }
  | { kind: "area-settings"; areaId: string }
  | { kind: "grant"; areaId: string }
  | { kind: "content"; areaId: string };

export interface LostRight {
  memberId: string;
  scope: string;
}

/** What accepted entries add besides the state: wrapped keys and item contents. */
export interface Accumulator {
  keys: WrappedKey[];
  content: Map<string, Map<string, TeamItem>>;
}

export const FOUNDER_NAME = "Ersteller";
export const DEFAULT_LEASE_HOURS = 24;
export const MAX_PASSES = 50;

export const REASONS = {
  noAuthor: "Autor nicht im Team",
  badSignature: "Signatur ungültig",
  keysMismatch: "Schlüssel passen nicht zur ID",
  unknownChange: "unbekannte oder unvollständige Änderung",
  noPermission: "keine Berechtigung",
  badMember: "ungültiges Mitglied",
  unknownMember: "Mitglied unbekannt",
  badName: "ungültiger Name",
  lastAdmin: "letzter Admin",
  badLease: "ungültige Frist",
  badGroup: "ungültige Gruppe",
  badArea: "ungültiger Bereich",
  unknownArea: "Bereich unbekannt",
  badGrant: "ungültige Zuweisung",
  badRight: "ungültiges Recht",
  badKeys: "ungültige Schlüssel",
  badContent: "ungültiger Inhalt",
  concurrentRevocation: "gleichzeitig mit dem Entzug des Rechts",
  waiting: "wartet auf Einträge, die noch fehlen",
} as const;

const RANK: Record<Right, number> = { read: 1, edit: 2, manage: 3 };
const rank = (right: Right | null) => (right ? RANK[right] : 0);
const isRight = (value: unknown): value is Right =>
  value === "read" || value === "edit" || value === "manage";

export function emptyTeamState(): TeamState {
  return { members: [], groups: [], areas: [], grants: [], leaseHours: DEFAULT_LEASE_HOURS };
}

export function activeMember(state: TeamState, id: string): TeamMember | undefined {
  return state.members.find((m) => m.id === id && !m.removed);
}

export function isAdmin(state: TeamState, id: string): boolean {
  return activeMember(state, id)?.admin === true;
}

export function hasActiveAdmin(state: TeamState): boolean {
  return state.members.some((m) => !m.removed && m.admin === true);
}

function inGroup(state: TeamState, groupId: string, memberId: string): boolean {
  return state.groups.some((g) => g.id === groupId && g.memberIds.includes(memberId));
}

export function effectiveRight(state: TeamState, memberId: string, areaId: string): Right | null {
  const member = activeMember(state, memberId);
  if (!member || !state.areas.some((a) => a.id === areaId)) return null;
  if (member.admin === true) return "manage";
  let best: Right | null = null;
  for (const grant of state.grants) {
    if (grant.areaId !== areaId || rank(grant.right) <= rank(best)) continue;
    const { kind, id } = grant.subject;
    if (
      (kind === "member" && id === memberId) ||
      (kind === "group" && inGroup(state, id, memberId))
    ) {
      best = grant.right;
    }
  }
  return best;
}

export const canRead = (s: TeamState, m: string, a: string) => rank(effectiveRight(s, m, a)) >= 1;
export const canEdit = (s: TeamState, m: string, a: string) => rank(effectiveRight(s, m, a)) >= 2;
export const canManage = (s: TeamState, m: string, a: string) => rank(effectiveRight(s, m, a)) >= 3;

export function canExport(state: TeamState, memberId: string, areaId: string): boolean {
  const area = state.areas.find((a) => a.id === areaId);
  return !!area && area.noExport !== true && canRead(state, memberId, areaId);
}

/** The highest right the member gets on the area through its groups alone, and those groups. */
export function groupRight(
  state: TeamState,
  memberId: string,
  areaId: string,
): { right: Right; groups: string[] } | null {
  if (!activeMember(state, memberId)) return null;
  const rightOf = (group: TeamGroup): Right | null => {
    let best: Right | null = null;
    for (const grant of state.grants) {
      const s = grant.subject;
      if (grant.areaId === areaId && s.kind === "group" && s.id === group.id) {
        if (rank(grant.right) > rank(best)) best = grant.right;
      }
    }
    return best;
  };
  const mine = state.groups
    .filter((g) => g.memberIds.includes(memberId))
    .map((g) => ({ g, right: rightOf(g) }));
  const top = mine.reduce<Right | null>(
    (best, x) => (rank(x.right) > rank(best) ? x.right : best),
    null,
  );
  if (!top) return null;
  return { right: top, groups: mine.filter((x) => x.right === top).map((x) => x.g.name) };
}

export function entryScope(kind: string, data: unknown): EntryScope | undefined {
  switch (kind) {
    case "member-add":
    case "member-update":
    case "member-remove":
    case "lease-set":
      return { kind: "member" };
    case "group-set":
    case "group-remove":
      return { kind: "group" };
    case "area-create":
      return { kind: "area-create" };
  }
  const areaId = isRecord(data) ? data.areaId : undefined;
  if (!validId(areaId)) return undefined;
  switch (kind) {
    case "area-update":
      return { kind: "area-settings", areaId };
    case "grant-set":
    case "keys":
      return { kind: "grant", areaId };
    case "content":
      return { kind: "content", areaId };
  }
  return undefined;
}

export function mayApply(state: TeamState, authorId: string, scope: EntryScope): boolean {
  if (!activeMember(state, authorId)) return false;
  switch (scope.kind) {
    case "content":
      return canEdit(state, authorId, scope.areaId);
    case "grant":
    case "area-settings":
      return canManage(state, authorId, scope.areaId);
    default:
      return isAdmin(state, authorId);
  }
}

/** The scope text of the right an entry kind needs, as lost rights name it. */
function neededScope(kind: string, data: unknown): string {
  const areaId = isRecord(data) ? String(data.areaId) : "";
  if (kind === "content") return `area:${areaId}`;
  if (kind === "grant-set" || kind === "keys" || kind === "area-update") return `manage:${areaId}`;
  return "admin";
}

function cloneState(state: TeamState): TeamState {
  return {
    members: state.members.map((m) => ({ ...m })),
    groups: state.groups.map((g) => ({ ...g, memberIds: [...g.memberIds] })),
    areas: state.areas.map((a) => ({ ...a })),
    grants: state.grants.map((g) => ({ ...g, subject: { ...g.subject } })),
    leaseHours: state.leaseHours,
  };
}

/** True when some active admin remains once `change` is applied to one member's copy. */
function adminRemains(state: TeamState, id: string, change: Partial<TeamMember>): boolean {
  return state.members.some((m) => {
    const after = m.id === id ? { ...m, ...change } : m;
    return !after.removed && after.admin === true;
  });
}

/**
 * Checks and applies one entry. Null when applied, else the reason; a rejected entry changes
 * nothing (every check comes before the first change).
 */
export function applyEntry(
  state: TeamState,
  identities: Map<string, MemberIdentity>,
  entry: ReadEntry,
  acc: Accumulator,
): string | null {
  const { kind, data } = entry.body;
  const author = entry.signed.author;
  const scope = entryScope(kind, data);
  if (!scope) return REASONS.unknownChange;
  if (!mayApply(state, author, scope)) return REASONS.noPermission;
  const d = isRecord(data) ? data : undefined;

  switch (kind) {
    case "member-add": {
      const identity = d?.identity;
      if (!d || !isRecord(identity) || !validName(d.name)) return REASONS.badMember;
      const { id } = identity as unknown as MemberIdentity;
      if (state.members.some((m) => m.id === id)) return REASONS.badMember;
      identities.set(id, publicIdentity(identity as unknown as MemberIdentity));
      state.members.push({ id, name: d.name, admin: Boolean(d.admin) });
      return null;
    }
    case "member-update": {
      const member = d && typeof d.id === "string" ? activeMember(state, d.id) : undefined;
      if (!d || !member) return REASONS.unknownMember;
      const name = own(d, "name");
      if (name !== undefined && !validName(name)) return REASONS.badName;
      const admin = Object.hasOwn(d, "admin") ? Boolean(d.admin) : undefined;
      if (admin !== undefined && !adminRemains(state, member.id, { admin }))
        return REASONS.lastAdmin;
      if (name !== undefined) member.name = name;
      if (admin !== undefined) member.admin = admin;
      return null;
    }
    case "member-remove": {
      const member = d && typeof d.id === "string" ? activeMember(state, d.id) : undefined;
      if (!member) return REASONS.unknownMember;
      if (!adminRemains(state, member.id, { removed: true })) return REASONS.lastAdmin;
      member.removed = true;
      for (const group of state.groups)
        group.memberIds = group.memberIds.filter((m) => m !== member.id);
      return null;
    }
    case "lease-set": {
      const hours = d?.hours;
      if (typeof hours !== "number" || !Number.isFinite(hours) || hours < 1 || hours > 2160) {
        return REASONS.badLease;
      }
      state.leaseHours = hours;
      return null;
    }
    case "group-set": {
      if (!d || !validId(d.id) || !validName(d.name) || !Array.isArray(d.memberIds)) {
        return REASONS.badGroup;
      }
      const ids: unknown[] = d.memberIds;
      if (!ids.every((m) => typeof m === "string")) return REASONS.badGroup;
      const memberIds = [...new Set(ids as string[])].filter((m) => activeMember(state, m));
      const group: TeamGroup = { id: d.id, name: d.name, memberIds };
      const at = state.groups.findIndex((g) => g.id === group.id);
      if (at >= 0) state.groups[at] = group;
      else state.groups.push(group);
      return null;
    }
    case "group-remove": {
      const id = d?.id;
      state.groups = state.groups.filter((g) => g.id !== id);
      state.grants = state.grants.filter(
        (g) => !(g.subject.kind === "group" && g.subject.id === id),
      );
      return null;
    }
    case "area-create": {
      const area = d?.area;
      if (!isRecord(area) || !validId(area.id) || !validName(area.name)) return REASONS.badArea;
      if (state.areas.some((a) => a.id === area.id)) return REASONS.badArea;
      state.areas.push({ id: area.id, name: area.name, noExport: Boolean(area.noExport) });
      return null;
    }
    case "area-update": {
      const area = state.areas.find((a) => a.id === d?.areaId);
      if (!d || !area) return REASONS.unknownArea;
      const name = own(d, "name");
      if (name !== undefined && !validName(name)) return REASONS.badName;
      if (name !== undefined) area.name = name;
      if (Object.hasOwn(d, "noExport")) area.noExport = Boolean(d.noExport);
      return null;
    }
    case "grant-set": {
      const subject = d?.subject;
      if (
        !d ||
        !state.areas.some((a) => a.id === d.areaId) ||
        !isRecord(subject) ||
        (subject.kind !== "member" && subject.kind !== "group") ||
        !validId(subject.id)
      ) {
        return REASONS.badGrant;
      }
      const right = own(d, "right");
      if (right !== null && !isRight(right)) return REASONS.badRight;
      const areaId = d.areaId as string;
      const target: GrantSubject = { kind: subject.kind, id: subject.id };
      state.grants = state.grants.filter(
        (g) =>
          !(g.areaId === areaId && g.subject.kind === target.kind && g.subject.id === target.id),
      );
      if (right !== null) state.grants.push({ areaId, subject: target, right });
      return null;
    }
    case "keys": {
      const wrapped = d?.wrapped;
      if (
        !Array.isArray(wrapped) ||
        !wrapped.every((w) => isRecord(w) && w.areaId === d?.areaId && typeof w.to === "string")
      ) {
        return REASONS.badKeys;
      }
      acc.keys.push(...(wrapped as WrappedKey[]));
      return null;
    }
    case "content": {
      const sealed = d?.sealed;
      if (!d || !validId(d.itemId)) return REASONS.badContent;
      if (sealed !== null && !(isRecord(sealed) && typeof sealed.data === "string")) {
        return REASONS.badContent;
      }
      const areaId = d.areaId as string;
      let items = acc.content.get(areaId);
      if (!items) acc.content.set(areaId, (items = new Map()));
      items.set(d.itemId, { sealed: sealed as SealedContent | null, author, seq: entry.body.seq });
      return null;
    }
  }
  return REASONS.unknownChange;
}

/** Rights needed by some entry kind that members active before no longer hold after. */
export function lostRights(before: TeamState, after: TeamState): LostRight[] {
  const lost: LostRight[] = [];
  for (const member of before.members) {
    if (member.removed) continue;
    if (member.admin === true && !isAdmin(after, member.id)) {
      lost.push({ memberId: member.id, scope: "admin" });
    }
    for (const area of before.areas) {
      const was = rank(effectiveRight(before, member.id, area.id));
      const now = rank(effectiveRight(after, member.id, area.id));
      if (was >= 2 && now < 2) lost.push({ memberId: member.id, scope: `area:${area.id}` });
      if (was === 3 && now < 3) lost.push({ memberId: member.id, scope: `manage:${area.id}` });
    }
  }
  return lost;
}

export function lostReadAccess(
  before: TeamState,
  after: TeamState,
): { memberId: string; areaId: string }[] {
  const lost: { memberId: string; areaId: string }[] = [];
  for (const member of before.members) {
    for (const area of before.areas) {
      if (canRead(before, member.id, area.id) && !canRead(after, member.id, area.id)) {
        lost.push({ memberId: member.id, areaId: area.id });
      }
    }
  }
  return lost;
}

export function leaseExpired(lastSync: number, now: number, leaseHours: number): boolean {
  return !Number.isFinite(lastSync) || now - lastSync > Math.max(0, leaseHours) * 3_600_000;
}

/** Entry kinds that can change members, groups, areas or grants, so rights can be lost. */
const CHANGES_RIGHTS = new Set([
  "member-add",
  "member-update",
  "member-remove",
  "group-set",
  "group-remove",
  "area-create",
  "area-update",
  "grant-set",
]);

function depCount(deps: Record<string, number>, author: string): number {
  const value = own(deps, author);
  return typeof value === "number" ? value : 0;
}

interface AuthorLog {
  author: string;
  entries: ReadEntry[];
  /** Per entry, from its deps: [log index (-1: no such log), entries needed], flattened. */
  needs: Float64Array[];
}

/** Readiness in numbers, worked out once per replay: a count that is no number never is met. */
function needsOf(entry: ReadEntry, logIndex: Map<string, number>): Float64Array {
  const pairs = Object.entries(entry.body.deps);
  const needs = new Float64Array(pairs.length * 2);
  pairs.forEach(([author, count], i) => {
    needs[2 * i] = logIndex.get(author) ?? -1;
    needs[2 * i + 1] = typeof count === "number" && !Number.isNaN(count) ? count : Infinity;
  });
  return needs;
}

interface Processed {
  entry: ReadEntry;
  error?: string;
  forced: boolean;
}

/**
 * Signatures this device has verified before, by file hash and signer id: a file whose text is
 * unchanged need not be verified again. The member id is the hash of its keys, so it names them.
 */
export interface VerifiedFiles {
  has(key: string): boolean;
  add(key: string): void;
}

const verifiedKey = (hash: string, signer: string) => `${hash}.${signer}`;

/** The signature checks of one replay, started early and shared by all passes. */
class SignatureChecks {
  constructor(private readonly known?: VerifiedFiles) {}
  private readonly verifier = new RecordVerifier();
  private readonly results = new Map<ReadEntry, Map<string, Promise<boolean>>>();
  private readonly identityChecks = new Map<ReadEntry, Promise<boolean>>();

  verified(entry: ReadEntry, identity: MemberIdentity): Promise<boolean> {
    let bySigner = this.results.get(entry);
    if (!bySigner) this.results.set(entry, (bySigner = new Map()));
    let result = bySigner.get(identity.sign);
    if (!result) {
      const key = entry.hash === undefined ? undefined : verifiedKey(entry.hash, identity.id);
      const known = this.known;
      if (key !== undefined && known?.has(key)) {
        result = Promise.resolve(true);
      } else {
        result = this.verifier.verify(entry.signed, identity);
        if (key !== undefined && known) void result.then((ok) => ok && known.add(key));
      }
      bySigner.set(identity.sign, result);
    }
    return result;
  }

  /** For a member-add: its data's identity is an object and valid. */
  addsValidIdentity(entry: ReadEntry): Promise<boolean> {
    let result = this.identityChecks.get(entry);
    if (!result) {
      const identity = isRecord(entry.body.data) ? entry.body.data.identity : undefined;
      result = isRecord(identity) ? validIdentity(identity) : Promise.resolve(false);
      this.identityChecks.set(entry, result);
    }
    return result;
  }

  /**
   * Starts every check the passes will want at once, so they run side by side: each author's
   * identity can only be the one whose keys hash to its id, wherever it is admitted.
   */
  async prefetch(founder: MemberIdentity, logs: AuthorLog[]): Promise<void> {
    const candidates = new Map<string, MemberIdentity>([[founder.id, founder]]);
    const adds = logs.flatMap((l) => l.entries.filter((e) => e.body.kind === "member-add"));
    await Promise.all(
      adds.map(async (entry) => {
        if (!(await this.addsValidIdentity(entry))) return;
        const identity = (entry.body.data as { identity: MemberIdentity }).identity;
        if (!candidates.has(identity.id)) candidates.set(identity.id, publicIdentity(identity));
      }),
    );
    for (const log of logs) {
      const identity = candidates.get(log.author);
      if (identity) for (const entry of log.entries) void this.verified(entry, identity);
    }
  }
}

interface PassResult {
  state: TeamState;
  identities: Map<string, MemberIdentity>;
  acc: Accumulator;
  positions: number[];
  processed: Processed[];
  newlyForced: boolean;
}

async function runPass(
  genesis: TeamGenesis,
  logs: AuthorLog[],
  forced: Map<ReadEntry, string>,
  checks: SignatureChecks,
): Promise<PassResult> {
  const founder = publicIdentity(genesis.creator);
  const state = emptyTeamState();
  state.members.push({ id: founder.id, name: genesis.creatorName ?? FOUNDER_NAME, admin: true });
  const identities = new Map<string, MemberIdentity>([[founder.id, founder]]);
  const acc: Accumulator = { keys: [], content: new Map() };
  const positions = logs.map(() => 0);
  const lastSeq = new Float64Array(logs.length); // last processed seq per log
  const processed: Processed[] = [];
  const lost = new Map<string, ReadEntry[]>(); // memberId + scope → entries that took it

  const ready = (needs: Float64Array) => {
    for (let k = 0; k < needs.length; k += 2) {
      const seen = needs[k] < 0 ? 0 : lastSeq[needs[k]];
      if (!(seen >= needs[k + 1])) return false;
    }
    return true;
  };

  for (;;) {
    let next = -1;
    for (let i = 0; i < logs.length; i++) {
      const at = positions[i];
      if (at < logs[i].entries.length && ready(logs[i].needs[at])) {
        next = i;
        break;
      }
    }
    if (next < 0) break;
    const log = logs[next];
    const entry = log.entries[positions[next]++];
    lastSeq[next] = entry.body.seq;

    const forcedReason = forced.get(entry);
    if (forcedReason !== undefined) {
      processed.push({ entry, error: forcedReason, forced: true });
      continue;
    }
    const identity = identities.get(log.author);
    let error: string | null = null;
    if (!identity) error = REASONS.noAuthor;
    else if (!(await checks.verified(entry, identity))) error = REASONS.badSignature;
    else if (entry.body.kind === "member-add" && !(await checks.addsValidIdentity(entry))) {
      error = REASONS.keysMismatch;
    } else {
      const before = CHANGES_RIGHTS.has(entry.body.kind) ? cloneState(state) : undefined;
      error = applyEntry(state, identities, entry, acc);
      if (!error && before) {
        for (const loss of lostRights(before, state)) {
          const key = `${loss.memberId}\n${loss.scope}`;
          lost.set(key, [...(lost.get(key) ?? []), entry]);
        }
      }
    }
    processed.push(error ? { entry, error, forced: false } : { entry, forced: false });
  }

  // An accepted entry that neither saw nor was seen by the entry that took away the right it
  // needs is void, whichever of the two the merge placed first.
  let newlyForced = false;
  for (const { entry, error } of processed) {
    if (error !== undefined) continue;
    const author = entry.signed.author;
    const takers = lost.get(`${author}\n${neededScope(entry.body.kind, entry.body.data)}`) ?? [];
    for (const by of takers) {
      if (by === entry) continue;
      const unseen = depCount(entry.body.deps, by.signed.author) < by.body.seq;
      const unseenBy = depCount(by.body.deps, author) < entry.body.seq;
      if (unseen && unseenBy) {
        forced.set(entry, REASONS.concurrentRevocation);
        newlyForced = true;
        break;
      }
    }
  }
  return { state, identities, acc, positions, processed, newlyForced };
}

/**
 * Replays the folder to the team's view. Null when the genesis is missing or invalid, names
 * another founder than expected, or the revocation rule does not settle.
 */
export async function replayTeam(
  folder: TeamFolder,
  expectedFounder?: string,
  known?: VerifiedFiles,
): Promise<TeamView | null> {
  const genesis = await readGenesis(folder);
  if (!genesis) return null;
  if (expectedFounder !== undefined && genesis.creator.id !== expectedFounder) return null;

  const authors = await logAuthors(folder);
  const breaks = authors.map((): LogRejection[] => []);
  const entries = await Promise.all(authors.map((a, i) => readAuthorLog(folder, a, breaks[i])));
  const logIndex = new Map(authors.map((author, i) => [author, i]));
  const logs: AuthorLog[] = authors.map((author, i) => ({
    author,
    entries: entries[i],
    needs: entries[i].map((e) => needsOf(e, logIndex)),
  }));

  const checks = new SignatureChecks(known);
  await checks.prefetch(publicIdentity(genesis.creator), logs);
  const forced = new Map<ReadEntry, string>();
  for (let pass = 1; pass <= MAX_PASSES; pass++) {
    const result = await runPass(genesis, logs, forced, checks);
    if (result.newlyForced) continue;

    const byAuthor = (e: ReadEntry, reason: string) => ({
      author: e.signed.author,
      seq: e.body.seq,
      reason,
    });
    const event = ({ entry, error }: Processed): TeamEvent => {
      const { seq, kind, data, at } = entry.body;
      return {
        author: entry.signed.author,
        seq,
        kind,
        data,
        ...(Number.isFinite(at) ? { at } : {}),
        ...(error !== undefined ? { error } : {}),
      };
    };
    return {
      genesis,
      team: result.state,
      identities: Object.fromEntries(result.identities),
      tips: Object.fromEntries(logs.map((l) => [l.author, l.entries.length])),
      keys: result.acc.keys,
      content: Object.fromEntries(
        [...result.acc.content].map(([area, items]) => [area, Object.fromEntries(items)]),
      ),
      rejected: [
        ...breaks.flat(),
        ...result.processed
          .filter((p) => p.error !== undefined)
          .map((p) => byAuthor(p.entry, p.error!)),
      ],
      pending: logs.flatMap((l, i) =>
        l.entries.slice(result.positions[i]).map((e) => byAuthor(e, REASONS.waiting)),
      ),
      events: result.processed.filter((p) => p.entry.body.kind !== "keys").map(event),
    };
  }
  return null;
}
