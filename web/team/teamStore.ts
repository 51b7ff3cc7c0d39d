/**
 * The team store: this device's team configuration (which folder, which identity, how its
 * private keys are protected, which team items went into which tabs), the unlocked identity,
 * the replayed team with my keys and items, and every team action. A device belongs to at most
 * one team.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { bridge } from "../bridge/bridge";
import { translate } from "../i18n/translate";
import { toast, type ToastKind } from "../shell/toast";
import { docStore, persistence, type DocStore, type LibraryItem } from "../store";
import { isRecord } from "../store/records";
import { appendEntry } from "./append";
import {
  admitMember,
  createTeamArea,
  itemKind,
  openItem,
  parseTeamBlock,
  putContent,
  putTeamBlock,
  readableAreas,
  readTeamBlocks,
  removeTeamGroup,
  removeTeamMember,
  setGrant,
  setMemberAdmin,
  unwrapMyKeys,
  writeGroup,
  type PutResult,
  type TeamActor,
  type TeamBlock,
} from "./areas";
import {
  generateIdentity,
  MIN_PASSWORD_LENGTH,
  privateScalars,
  protectWithPassword,
  publicIdentity,
  restoreIdentity,
  signRecord,
  unlockWithPassword,
  verifyRecord,
  type AreaKey,
  type MemberIdentity,
  type PasswordProtect,
  type UnlockedIdentity,
} from "./crypto";
import { teamFolder, type TeamFolder } from "./folder";
import {
  openPromptTab,
  parseTeamPrompt,
  putTeamPrompt,
  readTeamPrompts,
  replacePromptTab,
  type TeamPrompt,
} from "./prompts";
import {
  GENESIS_FILE,
  logListing,
  readJoinRequests,
  writeGenesis,
  writeJoinRequest,
  type JoinRequest,
} from "./records";
import {
  DEFAULT_LEASE_HOURS,
  isAdmin,
  leaseExpired,
  replayTeam,
  type GrantSubject,
  type Right,
  type TeamView,
} from "./replay";

export const TEAM_STATE_FILE = "team.json";
/** The signatures this device verified, signed with its own key so that no one else adds any. */
export const TEAM_VERIFIED_FILE = "team-verified.json";
export type { TeamPrompt };

export type KeyProtection =
  | { kind: "keychain" }
  | ({ kind: "password" } & PasswordProtect)
  /** In memory only: keys of an older version not yet protected. */
  | { kind: "none" };

export interface TeamConfig {
  root: string;
  identity: MemberIdentity;
  protect: KeyProtection;
  myName: string;
  creator: string;
  lastSync?: number;
  /** Team item id → tab id, for prompts taken over into tabs or shared from them. */
  adopted?: Record<string, string>;
}

export type TeamStatus = "none" | "waiting" | "locked" | "protect" | "error" | "removed" | "member";

export interface TeamStoreState {
  loaded: boolean;
  cfg: TeamConfig | null;
  me: UnlockedIdentity | null;
  keychain: boolean | null;
  status: TeamStatus;
  error: string;
  busy: boolean;
  rp: TeamView | null;
  pending: JoinRequest[];
  ring: AreaKey[];
  blocks: Record<string, TeamBlock[]>;
  prompts: Record<string, TeamPrompt[]>;
}

export interface TeamActions {
  /** Asks the host once whether the credential store works; true only for an explicit true. */
  probe(): Promise<boolean>;
  init(): Promise<void>;
  create(root: string, teamName: string, myName: string, password?: string): Promise<boolean>;
  join(root: string, myName: string, password?: string): Promise<boolean>;
  unlock(password: string): Promise<boolean>;
  lock(): void;
  changePassword(oldPassword: string, newPassword: string): Promise<boolean>;
  protectLegacy(password?: string): Promise<boolean>;
  refresh(): Promise<void>;
  leave(): Promise<void>;
  approve(request: JoinRequest, admin?: boolean): Promise<void>;
  createArea(name: string): Promise<void>;
  updateArea(areaId: string, change: { name: string } | { noExport: boolean }): Promise<void>;
  grant(areaId: string, subject: GrantSubject, right: Right | null): Promise<void>;
  saveGroup(group: { id?: string; name: string; memberIds: string[] }): Promise<void>;
  removeGroup(groupId: string): Promise<void>;
  removeMember(memberId: string): Promise<void>;
  setAdmin(memberId: string, admin: boolean): Promise<void>;
  putBlock(areaId: string, item: LibraryItem): Promise<PutResult | null>;
  putPrompt(areaId: string, tabId: string): Promise<PutResult | null>;
  /** Takes a team prompt into a new tab, or (update) into the tab it went into before. */
  adoptPrompt(prompt: TeamPrompt, update: boolean): Promise<string | null>;
  removeBlock(areaId: string, itemId: string): Promise<void>;
  removePrompt(areaId: string, itemId: string): Promise<void>;
  setLease(hours: number): Promise<void>;
}

export type TeamStoreApi = StoreApi<TeamStoreState & TeamActions>;

/** What the team store needs from outside; the defaults are the host's. */
export interface TeamDeps {
  loadConfig(): Promise<unknown>;
  /** Stores the record, or removes it (null). */
  saveConfig(record: unknown): Promise<void>;
  keychainAvailable(): Promise<boolean>;
  keychainGet(id: string): Promise<string | null>;
  keychainSet(id: string, secret: string): Promise<void>;
  keychainDelete(id: string): Promise<void>;
  folder(root: string): TeamFolder;
  loadVerified(): Promise<unknown>;
  saveVerified(record: unknown): Promise<void>;
  docs: DocStore;
  toast(message: string, kind: ToastKind): void;
  translate(key: string, params?: Record<string, string | number>): string;
  now(): number;
  newId(): string;
  /** Password iterations of new protections (tests use fewer). */
  iterations?: number;
}

export const hostTeamDeps = (): TeamDeps => ({
  loadConfig: () => persistence.loadStoreFile(TEAM_STATE_FILE),
  saveConfig: (record) =>
    record === null
      ? persistence.clearStoreFile(TEAM_STATE_FILE)
      : persistence.saveStoreFile(TEAM_STATE_FILE, record),
  keychainAvailable: () => bridge.keychainAvailable(),
  keychainGet: (id) => bridge.keychainGet(id),
  keychainSet: async (id, secret) => {
    await bridge.keychainSet(id, secret);
  },
  keychainDelete: async (id) => {
    await bridge.keychainDelete(id);
  },
  folder: (root) => teamFolder(root),
  loadVerified: () => persistence.loadStoreFile(TEAM_VERIFIED_FILE),
  saveVerified: (record) => persistence.saveStoreFile(TEAM_VERIFIED_FILE, record),
  docs: docStore,
  toast,
  translate,
  now: () => Date.now(),
  newId: () => crypto.randomUUID(),
});

/** An error's message, a text as it is, anything else the generic text. */
export function errorText(
  error: unknown,
  tr: (key: string) => string = (key) => translate(key),
): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return tr("team.err.generic");
}

function isProtection(value: unknown): value is KeyProtection {
  if (!isRecord(value)) return false;
  if (value.kind === "keychain") return true;
  return (
    value.kind === "password" &&
    value.v === 1 &&
    typeof value.iter === "number" &&
    ["salt", "iv", "data"].every((key) => typeof value[key] === "string")
  );
}

function isIdentity(value: unknown): value is MemberIdentity {
  return (
    isRecord(value) &&
    typeof value.id === "string" &&
    value.id !== "" &&
    typeof value.sign === "string" &&
    typeof value.box === "string"
  );
}

/** The record as it is stored: the public identity only, never a protection of kind none. */
function storedRecord(cfg: TeamConfig): Record<string, unknown> {
  return {
    root: cfg.root,
    identity: publicIdentity(cfg.identity),
    protect: cfg.protect,
    myName: cfg.myName,
    creator: cfg.creator,
    ...(cfg.lastSync !== undefined ? { lastSync: cfg.lastSync } : {}),
    ...(cfg.adopted !== undefined ? { adopted: cfg.adopted } : {}),
  };
}

/**
 * The configuration in a stored record, or null. A record whose identity still holds its
 * private keys in clear (an older version wrote those) is read with protection none and the
 * unlocked identity beside it.
 */
export async function loadTeamConfig(
  value: unknown,
): Promise<{ cfg: TeamConfig; legacy?: UnlockedIdentity } | null> {
  try {
    if (!isRecord(value) || typeof value.root !== "string" || typeof value.creator !== "string") {
      return null;
    }
    if (!isIdentity(value.identity)) return null;
    const identity = publicIdentity(value.identity);
    const cfg: TeamConfig = {
      root: value.root,
      identity,
      protect: { kind: "none" },
      myName: typeof value.myName === "string" ? value.myName : "",
      creator: value.creator,
      ...(typeof value.lastSync === "number" ? { lastSync: value.lastSync } : {}),
      ...(isRecord(value.adopted) ? { adopted: cleanAdopted(value.adopted) } : {}),
    };
    const clear = value.identity as unknown as Record<string, unknown>;
    if (isRecord(clear.signPriv) && isRecord(clear.boxPriv)) {
      const legacy = await restoreIdentity(identity, {
        s: clear.signPriv.d,
        b: clear.boxPriv.d,
      });
      return { cfg, legacy };
    }
    if (!isProtection(value.protect)) return null;
    cfg.protect = value.protect;
    return { cfg };
  } catch {
    return null;
  }
}

function cleanAdopted(value: Record<string, unknown>): Record<string, string> {
  return Object.fromEntries(
    Object.entries(value).filter(
      (entry): entry is [string, string] => typeof entry[1] === "string",
    ),
  );
}

/** Under the lease lock: a view held longer than the lease without a successful refresh. */
export function teamLocked(state: Pick<TeamStoreState, "cfg" | "rp">, now: number): boolean {
  if (!state.cfg || !state.rp) return false;
  return leaseExpired(
    state.cfg.lastSync ?? 0,
    now,
    state.rp.team.leaseHours ?? DEFAULT_LEASE_HOURS,
  );
}

const EMPTY_TEAM = {
  rp: null,
  pending: [],
  ring: [],
  blocks: {},
  prompts: {},
} satisfies Partial<TeamStoreState>;

export function initialTeamState(): TeamStoreState {
  return {
    loaded: false,
    cfg: null,
    me: null,
    keychain: null,
    status: "none",
    error: "",
    busy: false,
    ...EMPTY_TEAM,
  };
}

export function createTeamStore(deps: TeamDeps): TeamStoreApi {
  return createStore<TeamStoreState & TeamActions>()((set, get) => {
    const tr = (key: string, params?: Record<string, string | number>) =>
      deps.translate(key, params);
    const failToast = (error: unknown) => deps.toast(errorText(error, tr), "error");

    const store = async (cfg: TeamConfig | null) => {
      // Keys not yet protected are never written.
      if (cfg?.protect.kind === "none") return;
      try {
        await deps.saveConfig(cfg === null ? null : storedRecord(cfg));
      } catch {
        // The configuration stays in memory; the next change tries to store it again.
      }
    };

    /** The signatures verified before, read once per identity and checked with its key. */
    let verified: { id: string; keys: Set<string>; saved: number } | null = null;
    const knownFiles = async (me: UnlockedIdentity) => {
      if (verified?.id === me.id) return verified.keys;
      const keys = new Set<string>();
      try {
        const record: unknown = await deps.loadVerified();
        if (isRecord(record) && (await verifyRecord(record as never, publicIdentity(me)))) {
          const payload: unknown = JSON.parse(String(record.payload));
          if (isRecord(payload) && Array.isArray(payload.keys)) {
            for (const key of payload.keys) if (typeof key === "string") keys.add(key);
          }
        }
      } catch {
        // An unreadable record only means verifying every file once more.
      }
      verified = { id: me.id, keys, saved: keys.size };
      return keys;
    };
    const saveKnownFiles = async (me: UnlockedIdentity) => {
      if (!verified || verified.id !== me.id || verified.keys.size === verified.saved) return;
      const size = verified.keys.size;
      try {
        await deps.saveVerified(await signRecord(me, { keys: [...verified.keys] }));
        verified.saved = size;
      } catch {
        // Kept in memory; the next refresh stores it again.
      }
    };

    let inflight: Promise<void> | null = null;
    let last: { root: string; me: string; listing: string; view: TeamView } | null = null;
    const runRefresh = async () => {
      const start = get();
      if (!start.cfg || start.cfg.protect.kind === "none") return;
      if (!start.me && start.cfg.protect.kind === "keychain") await loadFromKeychain();
      const { cfg, me } = get();
      if (!cfg || !me) return;
      try {
        const folder = deps.folder(cfg.root);
        // The last replay serves while no entry was added (the logs are create-only).
        const listing = await logListing(folder);
        const view =
          last?.root === cfg.root && last.me === me.id && last.listing === listing
            ? last.view
            : await replayTeam(folder, cfg.creator, await knownFiles(me));
        last = view ? { root: cfg.root, me: me.id, listing, view } : null;
        await saveKnownFiles(me);
        if (!view) {
          set({ status: "error", error: tr("team.err.untrusted") });
          return;
        }
        const record = view.team.members.find((m) => m.id === me.id);
        if (!record) {
          set({ ...EMPTY_TEAM, rp: view, status: "waiting", error: "" });
          return;
        }
        if (record.removed) {
          set({ ...EMPTY_TEAM, status: "removed" });
          return;
        }
        const synced = { ...get().cfg!, lastSync: deps.now() };
        await store(synced);
        const readable = new Set(readableAreas(view, me.id).map((a) => a.id));
        const ring = (await unwrapMyKeys(view, me)).filter((k) => readable.has(k.areaId));
        const blocks = await readTeamBlocks(view, ring, me.id);
        const prompts = await readTeamPrompts(view, ring, me.id);
        const pending = isAdmin(view.team, me.id) ? await readJoinRequests(folder, view) : [];
        set({
          cfg: synced,
          rp: view,
          ring,
          blocks,
          prompts,
          pending,
          status: "member",
          error: "",
        });
      } catch (error) {
        const now = get();
        set({ error: errorText(error, tr) });
        if (now.rp && teamLocked(now, deps.now())) set({ ...EMPTY_TEAM, status: "error" });
      }
    };

    const actor = (): TeamActor => {
      const { cfg, me } = get();
      if (!me) throw new Error(tr("team.err.locked"));
      const known = verified?.id === me.id ? verified.keys : undefined;
      return { folder: deps.folder(cfg!.root), me, founder: cfg!.creator, known };
    };

    /** Runs a mutating action: one at a time, its failure as a toast, a refresh afterwards. */
    const guarded = async <T>(work: (actor: TeamActor) => Promise<T>): Promise<T | null> => {
      if (get().busy || !get().cfg) return null;
      set({ busy: true });
      let result: T | null = null;
      try {
        result = await work(actor());
      } catch (error) {
        failToast(error);
      } finally {
        set({ busy: false });
      }
      await get().refresh();
      return result;
    };

    /** Keeps new private keys: in the credential store when it works, else under a password. */
    const protectKeys = async (
      identity: UnlockedIdentity,
      password: string | undefined,
      quiet: boolean,
    ): Promise<KeyProtection | null> => {
      if (await get().probe()) {
        try {
          await deps.keychainSet(identity.id, JSON.stringify(privateScalars(identity)));
          return { kind: "keychain" };
        } catch {
          set({ keychain: false });
        }
      }
      if (password) {
        if (password.length < MIN_PASSWORD_LENGTH) {
          deps.toast(tr("team.err.passwordShort", { n: MIN_PASSWORD_LENGTH }), "error");
          return null;
        }
        const sealed = await protectWithPassword(
          publicIdentity(identity),
          privateScalars(identity),
          password,
          deps.iterations,
        );
        return { kind: "password", ...sealed };
      }
      if (!quiet) deps.toast(tr("team.err.needPassword"), "error");
      return null;
    };

    /** Records which tab a team item went into (or came from). */
    const remember = async (itemId: string, tabId: string) => {
      const cfg = get().cfg;
      if (!cfg) return;
      const next = { ...cfg, adopted: { ...cfg.adopted, [itemId]: tabId } };
      await store(next);
      set({ cfg: next });
    };

    const loadFromKeychain = async () => {
      const { cfg } = get();
      try {
        const secret = await deps.keychainGet(cfg!.identity.id);
        if (secret === null) throw new Error("missing");
        const me = await restoreIdentity(cfg!.identity, JSON.parse(secret));
        set({ me, error: "" });
      } catch {
        set({ me: null, status: "error", error: tr("team.err.keychain") });
      }
    };

    /** Creating or joining: a new identity, protected, then the folder's record written. */
    const begin = async (
      root: string,
      myName: string,
      password: string | undefined,
      write: (identity: UnlockedIdentity) => Promise<string>,
    ): Promise<boolean> => {
      const identity = await generateIdentity();
      const protect = await protectKeys(identity, password, false);
      if (!protect) return false;
      try {
        const creator = await write(identity);
        const cfg: TeamConfig = {
          root,
          identity: publicIdentity(identity),
          protect,
          myName: myName.trim(),
          creator,
        };
        await store(cfg);
        set({ cfg, me: identity, status: "waiting", error: "" });
      } catch (error) {
        if (protect.kind === "keychain") {
          await deps.keychainDelete(identity.id).catch(() => {});
        }
        failToast(error);
        return false;
      }
      await get().refresh();
      return true;
    };

    return {
      ...initialTeamState(),

      async probe() {
        const known = get().keychain;
        if (known !== null) return known;
        let available = false;
        try {
          available = (await deps.keychainAvailable()) === true;
        } catch {
          available = false;
        }
        set({ keychain: available });
        return available;
      },

      async init() {
        let loaded: Awaited<ReturnType<typeof loadTeamConfig>> = null;
        try {
          loaded = await loadTeamConfig(await deps.loadConfig());
        } catch {
          loaded = null;
        }
        if (!loaded) {
          set({ cfg: null, me: null, loaded: true, status: "none" });
          return;
        }
        set({ cfg: loaded.cfg, me: null, loaded: true, status: "waiting" });
        if (loaded.legacy) {
          const protect = await protectKeys(loaded.legacy, undefined, true);
          if (!protect) {
            set({ me: loaded.legacy, status: "protect" });
            return;
          }
          const cfg = { ...loaded.cfg, protect };
          await store(cfg);
          set({ cfg, me: loaded.legacy });
        } else if (loaded.cfg.protect.kind === "keychain") {
          await loadFromKeychain();
        } else {
          set({ status: "locked" });
          return;
        }
        if (get().me) await get().refresh();
      },

      async create(root, teamName, myName, password) {
        if (!root || !teamName.trim() || !myName.trim()) return false;
        const folder = deps.folder(root);
        try {
          if ((await folder.read(GENESIS_FILE)) !== null) {
            deps.toast(tr("team.err.exists"), "error");
            return false;
          }
        } catch (error) {
          failToast(error);
          return false;
        }
        return begin(root, myName, password, async (identity) => {
          await writeGenesis(folder, identity, teamName.trim(), deps.newId(), myName.trim());
          return identity.id;
        });
      },

      async join(root, myName, password) {
        if (!root || !myName.trim()) return false;
        const folder = deps.folder(root);
        let view: TeamView | null = null;
        try {
          view = await replayTeam(folder);
        } catch (error) {
          failToast(error);
          return false;
        }
        if (!view) {
          deps.toast(tr("team.err.noTeam"), "error");
          return false;
        }
        const founder = view.genesis.creator.id;
        return begin(root, myName, password, async (identity) => {
          await writeJoinRequest(folder, identity, myName.trim());
          return founder;
        });
      },

      async unlock(password) {
        const { cfg } = get();
        if (cfg?.protect.kind !== "password") return false;
        const me = await unlockWithPassword(cfg.identity, cfg.protect, password);
        if (!me) {
          deps.toast(tr("team.err.passwordWrong"), "error");
          return false;
        }
        set({ me, status: "waiting", error: "" });
        await get().refresh();
        return true;
      },

      lock() {
        if (get().cfg?.protect.kind !== "password") return;
        set({ me: null, ...EMPTY_TEAM, status: "locked", error: "" });
      },

      async changePassword(oldPassword, newPassword) {
        const { cfg } = get();
        if (cfg?.protect.kind !== "password") return false;
        const me = await unlockWithPassword(cfg.identity, cfg.protect, oldPassword);
        if (!me) {
          deps.toast(tr("team.err.passwordWrong"), "error");
          return false;
        }
        if (newPassword.length < MIN_PASSWORD_LENGTH) {
          deps.toast(tr("team.err.passwordShort", { n: MIN_PASSWORD_LENGTH }), "error");
          return false;
        }
        const sealed = await protectWithPassword(
          cfg.identity,
          privateScalars(me),
          newPassword,
          deps.iterations,
        );
        const next: TeamConfig = { ...cfg, protect: { kind: "password", ...sealed } };
        await store(next);
        set({ cfg: next });
        deps.toast(tr("team.passwordChanged"), "ok");
        return true;
      },

      async protectLegacy(password) {
        const { cfg, me } = get();
        if (!cfg || cfg.protect.kind !== "none" || !me) return false;
        const protect = await protectKeys(me, password, false);
        if (!protect) return false;
        const next = { ...cfg, protect };
        await store(next);
        set({ cfg: next, status: "waiting" });
        await get().refresh();
        return true;
      },

      refresh() {
        // Callers that ask while a refresh runs (start-up, then the dialog opening) share it.
        inflight ??= runRefresh().finally(() => (inflight = null));
        return inflight;
      },

      async leave() {
        const { cfg } = get();
        if (cfg?.protect.kind === "keychain") {
          await deps.keychainDelete(cfg.identity.id).catch(() => {});
        }
        await store(null);
        const { loaded, busy } = get();
        set({ ...initialTeamState(), loaded, busy });
      },

      async approve(request, admin = false) {
        await guarded((a) => admitMember(a, request, admin));
      },

      async createArea(name) {
        await guarded((a) => createTeamArea(a, { id: deps.newId(), name: name.trim() }));
      },

      async updateArea(areaId, change) {
        await guarded((a) =>
          appendEntry(a.folder, a.me, "area-update", { areaId, ...change }, undefined, a.known),
        );
      },

      async grant(areaId, subject, right) {
        await guarded((a) => setGrant(a, areaId, subject, right));
      },

      async saveGroup(group) {
        await guarded((a) =>
          writeGroup(a, {
            id: group.id ?? deps.newId(),
            name: group.name.trim(),
            memberIds: group.memberIds,
          }),
        );
      },

      async removeGroup(groupId) {
        await guarded((a) => removeTeamGroup(a, groupId));
      },

      async removeMember(memberId) {
        await guarded((a) => removeTeamMember(a, memberId));
      },

      async setAdmin(memberId, admin) {
        await guarded((a) => setMemberAdmin(a, memberId, admin));
      },

      putBlock(areaId, item) {
        const id = item.origin ?? item.id;
        const existing = get().blocks[areaId]?.find((b) => b.doc.id === id) ?? null;
        return guarded((a) => putTeamBlock(a, areaId, item, existing));
      },

      async putPrompt(areaId, tabId) {
        const { cfg } = get();
        const docs = deps.docs.getState();
        const tab = docs.tabs.find((x) => x.id === tabId);
        if (!cfg || !tab) return null;
        const adopted = cfg.adopted ?? {};
        const itemId = Object.keys(adopted).find((id) => adopted[id] === tabId) ?? `p-${tabId}`;
        const existing = get().prompts[areaId]?.find((p) => p.id === itemId) ?? null;
        const pictures = Object.hasOwn(docs.images, tabId) ? docs.images[tabId] : undefined;
        const result = await guarded((a) =>
          putTeamPrompt(a, areaId, tab, pictures, itemId, existing, tr),
        );
        if (result !== null) await remember(itemId, tabId);
        return result;
      },

      async adoptPrompt(prompt, update) {
        const { cfg } = get();
        if (!cfg) return null;
        const known = cfg.adopted?.[prompt.id];
        if (update && known && deps.docs.getState().tabs.some((x) => x.id === known)) {
          replacePromptTab(deps.docs, known, prompt);
          return known;
        }
        const tabId = openPromptTab(deps.docs, prompt);
        await remember(prompt.id, tabId);
        return tabId;
      },

      async removeBlock(areaId, itemId) {
        await guarded((a) => putContent(a, areaId, itemId, null));
      },

      async removePrompt(areaId, itemId) {
        await guarded((a) => putContent(a, areaId, itemId, null));
      },

      async setLease(hours) {
        await guarded((a) =>
          appendEntry(
            a.folder,
            a.me,
            "lease-set",
            { hours: Math.round(hours) },
            undefined,
            a.known,
          ),
        );
      },
    };
  });
}

// ---- what the dialog shows ------------------------------------------------------------------

export const rightOptions: { value: "" | Right; key: string }[] = [
  { value: "", key: "team.right.none" },
  { value: "read", key: "team.right.read" },
  { value: "edit", key: "team.right.edit" },
  { value: "manage", key: "team.right.manage" },
];

/** Title, content and version of an item's text, or null when it does not parse. */
export function itemSummary(
  itemId: string,
  text: string,
  author: string,
): { title: string; content: string; rev: number } | null {
  if (itemKind(itemId) === "block") {
    const block = parseTeamBlock({ id: itemId, text, author });
    return block && { title: block.doc.title, content: block.doc.content, rev: block.doc.version };
  }
  const prompt = parseTeamPrompt({ id: itemId, text, author });
  return prompt && { title: prompt.title, content: prompt.content, rev: prompt.rev };
}

export type ActivityWhat =
  | { k: "member-add"; name: string; admin: boolean }
  | { k: "member-rename"; name: string }
  | { k: "member-admin"; name: string; admin: boolean }
  | { k: "member-remove"; name: string }
  | { k: "group-set"; name: string; n: number }
  | { k: "group-remove"; name: string }
  | { k: "area-create"; name: string }
  | { k: "area-rename"; name: string }
  | { k: "area-lock"; area: string; locked: boolean }
  | { k: "grant"; who: string; area: string; right: Right | null }
  | { k: "lease"; hours: number }
  | {
      k: "item";
      op: "create" | "update" | "delete";
      type: "prompt" | "block";
      title?: string;
      area: string;
    };

export interface ActivityRow {
  key: string;
  author: string;
  at?: number;
  error?: string;
  what: ActivityWhat;
  content: boolean;
}

/**
 * The team's history in merge order, each row naming members, groups and areas as they were
 * called at that point.
 */
export async function buildActivity(
  view: TeamView,
  ring: readonly AreaKey[],
): Promise<ActivityRow[]> {
  const members = new Map(view.team.members.map((m) => [m.id, m.name]));
  const groups = new Map(view.team.groups.map((g) => [g.id, g.name]));
  const areas = new Map(view.team.areas.map((a) => [a.id, a.name]));
  const titles = new Map<string, string>();
  const exists = new Set<string>();
  const name = (table: Map<string, string>, id: unknown) =>
    (typeof id === "string" ? table.get(id) : undefined) ?? "?";
  const text = (value: unknown): value is string => typeof value === "string";
  const rows: ActivityRow[] = [];

  for (const event of view.events) {
    const accepted = event.error === undefined;
    const d = isRecord(event.data) ? event.data : {};
    const add = (what: ActivityWhat, index?: number) =>
      rows.push({
        key: `${event.author}#${event.seq}:${index ?? rows.length}`,
        author: event.author,
        ...(event.at !== undefined ? { at: event.at } : {}),
        ...(event.error !== undefined ? { error: event.error } : {}),
        what,
        content: what.k === "item",
      });
    switch (event.kind) {
      case "member-add": {
        const identity = isRecord(d.identity) ? d.identity : {};
        if (!text(d.name)) break;
        add({ k: "member-add", name: d.name, admin: d.admin === true });
        if (accepted && text(identity.id)) members.set(identity.id, d.name);
        break;
      }
      case "member-update": {
        if (text(d.name)) {
          add({ k: "member-rename", name: d.name }, 0);
          if (accepted && text(d.id)) members.set(d.id, d.name);
        }
        if (typeof d.admin === "boolean") {
          add({ k: "member-admin", name: name(members, d.id), admin: d.admin }, 1);
        }
        break;
      }
      case "member-remove":
        add({ k: "member-remove", name: name(members, d.id) });
        break;
      case "group-set":
        if (!text(d.name)) break;
        add({
          k: "group-set",
          name: d.name,
          n: Array.isArray(d.memberIds) ? d.memberIds.length : 0,
        });
        if (accepted && text(d.id)) groups.set(d.id, d.name);
        break;
      case "group-remove":
        add({ k: "group-remove", name: name(groups, d.id) });
        break;
      case "area-create": {
        const area = isRecord(d.area) ? d.area : {};
        if (!text(area.name)) break;
        add({ k: "area-create", name: area.name });
        if (accepted && text(area.id)) areas.set(area.id, area.name);
        break;
      }
      case "area-update":
        if (text(d.name)) {
          add({ k: "area-rename", name: d.name }, 0);
          if (accepted && text(d.areaId)) areas.set(d.areaId, d.name);
        }
        if (typeof d.noExport === "boolean") {
          add({ k: "area-lock", area: name(areas, d.areaId), locked: d.noExport }, 1);
        }
        break;
      case "grant-set": {
        const subject = isRecord(d.subject) ? d.subject : {};
        const who = name(subject.kind === "group" ? groups : members, subject.id);
        const right =
          d.right === "read" || d.right === "edit" || d.right === "manage" ? d.right : null;
        add({ k: "grant", who, area: name(areas, d.areaId), right });
        break;
      }
      case "lease-set":
        if (typeof d.hours === "number") add({ k: "lease", hours: d.hours });
        break;
      case "content": {
        if (!text(d.itemId) || !text(d.areaId)) break;
        const item = `${d.areaId}\u0000${d.itemId}`;
        const sealed = isRecord(d.sealed) ? (d.sealed as { gen: number }) : null;
        const opened = await openItem(ring, d.areaId, sealed);
        const summary = opened === null ? null : itemSummary(d.itemId, opened, event.author);
        const title = summary?.title ?? titles.get(item);
        add({
          k: "item",
          op: sealed === null ? "delete" : exists.has(item) ? "update" : "create",
          type: itemKind(d.itemId),
          ...(title !== undefined ? { title } : {}),
          area: name(areas, d.areaId),
        });
        if (accepted) {
          if (sealed === null) exists.delete(item);
          else exists.add(item);
          if (summary) titles.set(item, summary.title);
        }
        break;
      }
    }
  }
  return rows;
}

export interface ItemVersion {
  author: string;
  at?: number;
  seq: number;
  deleted: boolean;
  title: string;
  content: string;
  rev: number;
}

/** The versions of one item that open, deletions included, newest first. */
export async function itemHistory(
  view: TeamView,
  ring: readonly AreaKey[],
  areaId: string,
  itemId: string,
): Promise<ItemVersion[]> {
  if (!ring.some((k) => k.areaId === areaId)) return [];
  const versions: ItemVersion[] = [];
  for (const event of view.events) {
    if (event.kind !== "content" || event.error !== undefined || !isRecord(event.data)) continue;
    const d = event.data;
    if (d.areaId !== areaId || d.itemId !== itemId) continue;
    const base = {
      author: event.author,
      ...(event.at !== undefined ? { at: event.at } : {}),
      seq: event.seq,
    };
    if (d.sealed === null) {
      versions.push({ ...base, deleted: true, title: "", content: "", rev: 0 });
      continue;
    }
    const opened = await openItem(
      ring,
      areaId,
      isRecord(d.sealed) ? (d.sealed as { gen: number }) : null,
    );
    const summary = opened === null ? null : itemSummary(itemId, opened, event.author);
    if (summary) versions.push({ ...base, deleted: false, ...summary });
  }
  return versions.reverse();
}

/** The host's folder picker for the team folder; null when cancelled. */
export async function chooseTeamFolder(): Promise<string | null> {
  const picked = await bridge.open({ directory: true, multiple: false });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return typeof picked === "string" ? picked : null;
}

let teamStoreInstance: TeamStoreApi | null = null;

/** The main window's team store. */
export function teamStore(): TeamStoreApi {
  teamStoreInstance ??= createTeamStore(hostTeamDeps());
  return teamStoreInstance;
}
