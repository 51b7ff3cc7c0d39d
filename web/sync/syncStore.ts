/**
 * The sync store: where the sync file lives (a folder or the cloud drive), the content of the
 * last successful run (the base) and the file's text then, the run itself, and the triggers that
 * start runs. A run reads the file, merges three ways, hands the result to the document store
 * and writes the file back when it has to.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import { bridge } from "../bridge/bridge";
import { translate } from "../i18n/translate";
import { SYNC_DEBOUNCE_MS, SYNC_INTERVAL_MS } from "../shell/constants";
import { docStore, persistence, type DocStore } from "../store";
import { isRecord } from "../store/records";
import { canonicalJson } from "./canonical";
import { SYNC_FILE_NAME } from "./constants";
import {
  driveClient,
  googleSignIn,
  signInConfigured,
  type DriveClient,
  type GoogleTokens,
} from "./google";
import { emptySyncData, mergeSyncData, type SyncData } from "./merge";
import { generateSyncSecret, normalizeSyncSecret, SYNC_SECRET_ID } from "./secret";
import { syncSnapshot } from "./snapshot";
import { openSyncFile, sealSyncFile, syncFilePath, syncIdOf } from "./syncFile";

export const SYNC_STATE_FILE = "sync.json";
/** Credential entry of the drive's tokens (without the e-mail, which sync.json keeps). */
export const GOOGLE_TOKENS_ID = "sync-google-tokens";
/** Times a run starts over because the file changed while it ran, before it gives up. */
const MAX_ATTEMPTS = 3;

/** The persisted record (sync.json, key "state"). */
export interface SyncStoreState {
  dir?: string;
  google?: { email?: string };
  base?: SyncData;
  lastText?: string;
  last?: number;
}

export interface SyncTarget {
  read(): Promise<string | null>;
  /**
   * Writes the text. With `expected` (the text read, null for no file) only while the file still
   * holds it: false, and nothing written, when another device wrote in between.
   */
  write(text: string, expected?: string | null): Promise<boolean>;
}

export const SYNC_ERROR_CODES = [
  "format",
  "newer",
  "key",
  "corrupt",
  "nosk",
  "auth",
  "denied",
  "timeout",
  "state",
  "config",
] as const;
export type SyncErrorCode = (typeof SYNC_ERROR_CODES)[number] | "io";

/** The code a failure is shown with: its message when that is one of ours, else `io`. */
export function syncErrorCode(failure: unknown): SyncErrorCode {
  const text = failure instanceof Error ? failure.message : failure;
  return (SYNC_ERROR_CODES as readonly unknown[]).includes(text) ? (text as SyncErrorCode) : "io";
}

export interface SyncView {
  loaded: boolean;
  dir: string | null;
  account: string | null;
  last: number | null;
  busy: boolean;
  error: string | null;
  errorCode: SyncErrorCode | null;
  lastConflicts: number;
  /** Whether this device has a sync secret; null until the credential store was asked. */
  hasSecret: boolean | null;
  /** The Sync ID of this device's secret. */
  syncId: string | null;
  /** A secret made just now, shown once so that it can be copied to the other devices. */
  newSecret: string | null;
}

/** What the panel shows before the record is loaded. */
export function initialSyncView(): SyncView {
  return {
    loaded: false,
    dir: null,
    account: null,
    last: null,
    busy: false,
    error: null,
    errorCode: null,
    lastConflicts: 0,
    hasSecret: null,
    syncId: null,
    newSecret: null,
  };
}

export interface SyncActions {
  init(): Promise<void>;
  chooseFolder(): Promise<void>;
  connectGoogle(): Promise<void>;
  stop(): Promise<void>;
  syncNow(options?: { force?: boolean }): Promise<void>;
  /** Asks, then replaces the file with this device's state. */
  replaceFile(): Promise<void>;
  /** Makes this device's secret (the first device) and shows it once. */
  createSecret(): Promise<void>;
  /** Takes a secret typed in from another device; false when the text is not one. */
  enterSecret(text: string): Promise<boolean>;
  dismissNewSecret(): void;
  /** (Re)starts the quiet time after a change of the synced documents, then runs. */
  scheduleRun(): void;
  /** Cancels the pending run after a change. */
  cancelDebounce(): void;
}

export type SyncStoreApi = StoreApi<SyncView & SyncActions>;

/** What the sync needs from outside; the defaults are the host's. */
export interface SyncDeps {
  docs: DocStore;
  loadState(): Promise<unknown>;
  saveState(record: SyncStoreState): Promise<void>;
  keychainGet(id: string): Promise<string | null>;
  keychainSet(id: string, secret: string): Promise<void>;
  keychainDelete(id: string): Promise<void>;
  pickFolder(title: string): Promise<string | null>;
  ask(
    message: string,
    options: { title: string; okLabel: string; cancelLabel: string },
  ): Promise<boolean>;
  folderTarget(dir: string): SyncTarget;
  drive(tokens: GoogleTokens, store: (tokens: GoogleTokens) => Promise<void>): DriveClient;
  signIn(): Promise<GoogleTokens>;
  signInConfigured(): boolean;
  translate(key: string, params?: Record<string, string | number>): string;
  now(): number;
  newId(): string;
}

/**
 * The folder target: the file at the folder's sync path, replaced atomically by the host, which
 * also checks, under a lock, that the file is still the one read.
 */
export function folderTarget(dir: string): SyncTarget {
  const path = syncFilePath(dir);
  return {
    read: async () => ((await bridge.exists(path)) ? bridge.readTextFile(path) : null),
    async write(text, expected) {
      if (expected === undefined) {
        await bridge.writeTextFile(path, text);
        return true;
      }
      return bridge.replaceTextFile(path, text, expected);
    },
  };
}

/**
 * The drive target. The drive offers no conditional write, so the file is read once more just
 * before writing; a narrow window stays where two devices write at the same moment.
 */
export function driveTarget(client: DriveClient): SyncTarget {
  return {
    read: () => client.read(),
    async write(text, expected) {
      if (expected !== undefined && (await client.read()) !== expected) return false;
      await client.write(text);
      return true;
    },
  };
}

export const hostSyncDeps = (): SyncDeps => ({
  docs: docStore,
  loadState: () => persistence.loadStoreFile(SYNC_STATE_FILE),
  saveState: (record) => persistence.saveStoreFile(SYNC_STATE_FILE, record),
  keychainGet: (id) => bridge.keychainGet(id),
  keychainSet: async (id, secret) => {
    await bridge.keychainSet(id, secret);
  },
  keychainDelete: async (id) => {
    await bridge.keychainDelete(id);
  },
  pickFolder: async (title) => {
    const picked = await bridge.open({ directory: true, multiple: false, title });
    return typeof picked === "string" ? picked : null;
  },
  ask: (message, options) => bridge.ask(message, { ...options, kind: "warning" }),
  folderTarget,
  drive: (tokens, store) => driveClient(tokens, store, SYNC_FILE_NAME),
  signIn: () => googleSignIn(),
  signInConfigured: () => signInConfigured(),
  translate,
  now: () => Date.now(),
  newId: () => crypto.randomUUID(),
});

function isSyncData(value: unknown): value is SyncData {
  return (
    isRecord(value) &&
    ["library", "nodes", "docs"].every((key) => Array.isArray(value[key])) &&
    (value.folders === undefined || Array.isArray(value.folders))
  );
}

/** The stored record with only fields of the right types. */
export function cleanSyncState(value: unknown): SyncStoreState {
  if (!isRecord(value)) return {};
  const record: SyncStoreState = {};
  if (typeof value.dir === "string" && value.dir !== "") record.dir = value.dir;
  else if (isRecord(value.google)) {
    record.google = typeof value.google.email === "string" ? { email: value.google.email } : {};
  }
  if (isSyncData(value.base)) record.base = { ...value.base, folders: value.base.folders ?? [] };
  if (typeof value.lastText === "string") record.lastText = value.lastText;
  if (typeof value.last === "number") record.last = value.last;
  return record;
}

function parseTokens(text: string | null): GoogleTokens | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (!isRecord(value) || typeof value.refresh !== "string") return null;
    return {
      refresh: value.refresh,
      access: typeof value.access === "string" ? value.access : "",
      exp: typeof value.exp === "number" ? value.exp : 0,
    };
  } catch {
    return null;
  }
}

const tokensText = (t: GoogleTokens) =>
  JSON.stringify({ refresh: t.refresh, access: t.access, exp: t.exp });

/** Library items the remote already has under another id (same title, content and kind). */
function withoutRemoteTwins(local: SyncData, remote: SyncData): SyncData {
  const key = (item: { title?: unknown; content?: unknown; kind?: unknown }) =>
    JSON.stringify([item.title, item.content, item.kind]);
  const remoteKeys = new Set(remote.library.map(key));
  return { ...local, library: local.library.filter((item) => !remoteKeys.has(key(item))) };
}

export function createSyncStore(deps: SyncDeps): SyncStoreApi {
  /** The persisted record as last loaded or saved. */
  let record: SyncStoreState = {};
  let running = false;
  let debounce: ReturnType<typeof setTimeout> | null = null;

  const store: SyncStoreApi = createStore<SyncView & SyncActions>()((set, get) => {
    const save = async (next: SyncStoreState) => {
      await deps.saveState(next);
      record = next;
    };

    const fail = (failure: unknown) => {
      const code = syncErrorCode(failure);
      set({ error: deps.translate(`sync.err.${code}`), errorCode: code });
    };

    const syncSecret = async (): Promise<string | null> => {
      try {
        const secret = await deps.keychainGet(SYNC_SECRET_ID);
        return secret === null || secret === "" ? null : secret;
      } catch {
        return null;
      }
    };

    const showSecret = async (secret: string | null) => {
      set({ hasSecret: secret !== null, syncId: secret === null ? null : await syncIdOf(secret) });
    };

    const storedTokens = async () => parseTokens(await deps.keychainGet(GOOGLE_TOKENS_ID));

    const forgetTokens = async (revoke: boolean) => {
      try {
        const tokens = await storedTokens();
        if (!tokens) return;
        if (revoke) void deps.drive(tokens, async () => {}).revoke();
        await deps.keychainDelete(GOOGLE_TOKENS_ID);
      } catch {
        // A credential store that cannot be reached keeps the entry; nothing uses it any more.
      }
    };

    const target = async (): Promise<SyncTarget> => {
      if (record.dir) return deps.folderTarget(record.dir);
      const tokens = record.google ? await storedTokens() : null;
      if (!tokens) throw new Error("auth");
      return driveTarget(
        deps.drive({ ...tokens, email: record.google?.email }, (renewed) =>
          deps.keychainSet(GOOGLE_TOKENS_ID, tokensText(renewed)),
        ),
      );
    };

    /** One run against the file; false when it has to start over because the file changed. */
    const attempt = async (secret: string, file: SyncTarget, force: boolean) => {
      const docs = deps.docs;
      const remoteText = force ? null : await file.read();
      const before = docs.getState();
      if (
        remoteText &&
        remoteText === record.lastText &&
        record.base &&
        canonicalJson(syncSnapshot(before)) === canonicalJson(record.base)
      ) {
        set({ last: deps.now(), error: null, errorCode: null });
        return true;
      }
      const remote = remoteText ? await openSyncFile(secret, remoteText) : null;

      const state = docs.getState();
      let local = syncSnapshot(state);
      if (remote && !record.base) local = withoutRemoteTwins(local, remote);
      const base = remote ? (record.base ?? emptySyncData()) : local;
      const { merged, conflicts } = mergeSyncData(
        base,
        local,
        remote ?? local,
        deps.newId,
        deps.translate("sync.conflictLabel"),
      );
      const mergedText = canonicalJson(merged);
      const unchangedFile = remote !== null && mergedText === canonicalJson(remote);
      const newText = unchangedFile ? remoteText! : await sealSyncFile(secret, merged);

      // A change here while the run awaited: the run after it (the change's own trigger) merges.
      if (!sameSyncedFields(docs.getState(), state)) return true;

      if (mergedText !== canonicalJson(local)) docs.getState().applySync(merged);
      // Another device may have written since the file was read: writing over it would drop what
      // it added, so the write happens only onto the text read, else the run starts over.
      if (!unchangedFile && !(await file.write(newText, force ? undefined : remoteText))) {
        return false;
      }

      const now = deps.now();
      await save({
        ...(record.dir ? { dir: record.dir } : { google: record.google }),
        base: merged,
        lastText: newText,
        last: now,
      });
      set({ last: now, error: null, errorCode: null, lastConflicts: conflicts });
      return true;
    };

    return {
      ...initialSyncView(),

      async init() {
        try {
          record = cleanSyncState(await deps.loadState());
        } catch {
          record = {};
        }
        set({
          loaded: true,
          dir: record.dir ?? null,
          account: record.google ? (record.google.email ?? "Google") : null,
          last: record.last ?? null,
        });
        await showSecret(await syncSecret());
        if (record.dir || record.google) await get().syncNow();
      },

      async syncNow(options) {
        const force = options?.force === true;
        const { dir, account } = get();
        if ((!dir && !account) || running) return;
        running = true;
        set({ busy: true });
        try {
          const secret = await syncSecret();
          if (!secret) throw new Error("nosk");
          const file = await target();
          let done = false;
          for (let tries = 0; tries < MAX_ATTEMPTS && !done; tries++) {
            done = await attempt(secret, file, force);
          }
        } catch (failure) {
          fail(failure);
        } finally {
          running = false;
          set({ busy: false });
        }
      },

      async chooseFolder() {
        let dir: string | null;
        try {
          dir = await deps.pickFolder(deps.translate("sync.pickTitle"));
        } catch (failure) {
          fail(failure);
          return;
        }
        if (!dir) return;
        await forgetTokens(false);
        try {
          await save({ dir });
        } catch (failure) {
          fail(failure);
          return;
        }
        set({ dir, account: null, last: null, error: null, errorCode: null, lastConflicts: 0 });
        await get().syncNow();
      },

      async connectGoogle() {
        set({ busy: true, error: null, errorCode: null });
        try {
          const tokens = await deps.signIn();
          await deps.keychainSet(GOOGLE_TOKENS_ID, tokensText(tokens));
          await save({ google: tokens.email !== undefined ? { email: tokens.email } : {} });
          set({
            dir: null,
            account: tokens.email ?? "Google",
            last: null,
            lastConflicts: 0,
            busy: false,
          });
        } catch (failure) {
          set({ busy: false });
          fail(failure);
          return;
        }
        await get().syncNow();
      },

      async stop() {
        get().cancelDebounce();
        await forgetTokens(true);
        try {
          await save({});
        } catch {
          // The target is dropped here all the same; the file would be read again next start.
          record = {};
        }
        set({
          dir: null,
          account: null,
          last: null,
          error: null,
          errorCode: null,
          lastConflicts: 0,
        });
      },

      async replaceFile() {
        let yes = false;
        try {
          yes = await deps.ask(deps.translate("sync.forceAsk"), {
            title: deps.translate("sync.forceTitle"),
            okLabel: deps.translate("sync.forceOk"),
            cancelLabel: deps.translate("common.cancel"),
          });
        } catch {
          yes = false;
        }
        if (yes) await get().syncNow({ force: true });
      },

      async createSecret() {
        const secret = generateSyncSecret();
        try {
          await deps.keychainSet(SYNC_SECRET_ID, secret);
        } catch (failure) {
          fail(failure);
          return;
        }
        await showSecret(secret);
        set({ newSecret: secret, error: null, errorCode: null });
      },

      async enterSecret(text) {
        const secret = normalizeSyncSecret(text);
        if (!secret) return false;
        try {
          await deps.keychainSet(SYNC_SECRET_ID, secret);
        } catch (failure) {
          fail(failure);
          return true;
        }
        await showSecret(secret);
        set({ newSecret: null, error: null, errorCode: null });
        // Another secret reads the file anew: what was merged under the old one is the base.
        if (get().dir || get().account) await get().syncNow();
        return true;
      },

      dismissNewSecret() {
        set({ newSecret: null });
      },

      scheduleRun() {
        get().cancelDebounce();
        debounce = setTimeout(() => {
          debounce = null;
          void get().syncNow();
        }, SYNC_DEBOUNCE_MS);
      },

      cancelDebounce() {
        if (debounce !== null) clearTimeout(debounce);
        debounce = null;
      },
    };
  });
  return store;
}

const SYNCED_FIELDS = ["tabs", "library", "libFolders", "nodes", "images"] as const;

function sameSyncedFields(
  a: ReturnType<DocStore["getState"]>,
  b: ReturnType<DocStore["getState"]>,
): boolean {
  return SYNCED_FIELDS.every((key) => a[key] === b[key]);
}

/**
 * Starts the runs: once now, 5 s after the last change of the synced documents, every minute
 * and whenever the window gets the focus. Returns the function that ends the triggers.
 */
export function installSyncTriggers(
  sync: SyncStoreApi,
  docs: DocStore,
  events: Pick<Window, "addEventListener" | "removeEventListener"> = window,
): () => void {
  void sync.getState().init();
  const unsubscribe = docs.subscribe((next, prev) => {
    const { dir, account } = sync.getState();
    if (!next.ready || (!dir && !account) || sameSyncedFields(next, prev)) return;
    sync.getState().scheduleRun();
  });
  const interval = setInterval(() => void sync.getState().syncNow(), SYNC_INTERVAL_MS);
  const onFocus = () => void sync.getState().syncNow();
  events.addEventListener("focus", onFocus);
  return () => {
    unsubscribe();
    clearInterval(interval);
    events.removeEventListener("focus", onFocus);
    sync.getState().cancelDebounce();
  };
}

let syncStoreInstance: SyncStoreApi | null = null;

/** The main window's sync store. */
export function syncStore(): SyncStoreApi {
  syncStoreInstance ??= createSyncStore(hostSyncDeps());
  return syncStoreInstance;
}

let started = false;

/** Called once by the main view after the documents have loaded; later calls do nothing. */
export function startSync(): void {
  if (started) return;
  started = true;
  installSyncTriggers(syncStore(), docStore);
}
