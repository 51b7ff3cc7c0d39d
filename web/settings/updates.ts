/**
 * Finding and installing newer versions: the host's updater first (signed packages that can be
 * installed), the version manifest on the update site when the updater cannot answer (which can
 * only point to the download page), the update store with the automatic checks, and the install.
 */
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { appVersion, bridge, type Update } from "../bridge/bridge";
import { UPDATE_CHECK_MIN_GAP_MS, UPDATE_TICK_MS } from "../shell/constants";
import { flushSaves } from "../store";
import { pageStorage } from "../store/pageStorage";

/** The update site's host, a build setting. */
export const updateHost: string = __KV_UPDATE_HOST__;
export const updateSiteRoot = `https://${updateHost}/`;
export const versionManifestUrl = `${updateSiteRoot}kv/version.json`;
export const downloadPageUrl = `${updateSiteRoot}kv/`;

export type UpdateCheckResult =
  | { kind: "installable"; latest: string; update: Update; url: string }
  | { kind: "available"; latest: string; url: string }
  | { kind: "latest"; latest: string }
  | { kind: "error" };

const VERSION = /^v?(\d+)\.(\d+)\.(\d+)/;

/** Positive when a is newer than b, negative when older, 0 when equal, NaN when unreadable. */
export function compareVersions(a: string, b: string): number {
  const x = VERSION.exec(a.trim());
  const y = VERSION.exec(b.trim());
  if (!x || !y) return NaN;
  for (let i = 1; i <= 3; i++) {
    const difference = Number(x[i]) - Number(y[i]);
    if (difference !== 0) return difference;
  }
  return 0;
}

/** What the checks need of the host; the bridge in the page, stand-ins in tests. */
export interface UpdateHost {
  fetchText(url: string): Promise<string>;
  updaterCheck(): Promise<Update | null>;
}

const pageHost: UpdateHost = {
  fetchText: (url) => bridge.fetchText(url),
  updaterCheck: () => bridge.updaterCheck(),
};

/** The version manifest's answer; never fails. */
export async function checkVersionManifest(
  current: string,
  host: UpdateHost = pageHost,
): Promise<UpdateCheckResult> {
  try {
    const manifest: unknown = JSON.parse(await host.fetchText(versionManifestUrl));
    if (typeof manifest !== "object" || manifest === null) return { kind: "error" };
    const { version, url } = manifest as { version?: unknown; url?: unknown };
    const latest =
      typeof version === "string" ? version : typeof version === "number" ? String(version) : null;
    if (latest === null) return { kind: "error" };
    const newer = compareVersions(latest, current);
    if (Number.isNaN(newer)) return { kind: "error" };
    // Only a page on the update site itself is ever opened.
    const link = typeof url === "string" && url.startsWith(updateSiteRoot) ? url : downloadPageUrl;
    return newer > 0 ? { kind: "available", latest, url: link } : { kind: "latest", latest };
  } catch {
    return { kind: "error" };
  }
}

/** The updater's answer, or the manifest's when the updater fails; never fails. */
export async function checkForUpdate(
  current: string,
  host: UpdateHost = pageHost,
): Promise<UpdateCheckResult> {
  let update: Update | null;
  try {
    update = await host.updaterCheck();
  } catch {
    return checkVersionManifest(current, host);
  }
  if (update && compareVersions(update.version, current) > 0) {
    return { kind: "installable", latest: update.version, update, url: downloadPageUrl };
  }
  return { kind: "latest", latest: current };
}

/**
 * Saves every document, then downloads, verifies, installs and restarts. A save that fails
 * stops the install before anything is downloaded: the restart would lose those changes.
 */
export async function installUpdate(
  update: Update,
  onProgress: (done: number, total: number) => void,
  flush: () => Promise<boolean> = flushSaves,
): Promise<void> {
  if (!(await flush())) throw new Error("documents could not be saved");
  await update.install(onProgress);
}

// ---- the update store -------------------------------------------------------------------------

export const AUTO_KEY = "kv.autoUpdate";
export const LAST_KEY = "kv.autoUpdate.last";

export interface UpdateState {
  auto: boolean;
  latest: string | null;
  setAuto(on: boolean): void;
  note(result: UpdateCheckResult): void;
  run(force?: boolean): Promise<void>;
}

export interface UpdateStoreDeps {
  storage?: Pick<Storage, "getItem" | "setItem"> | null;
  now?: () => number;
  version?: () => Promise<string>;
  check?: (current: string) => Promise<UpdateCheckResult>;
}

function readAuto(storage: UpdateStoreDeps["storage"]): boolean {
  try {
    return storage?.getItem(AUTO_KEY) === "1";
  } catch {
    return false;
  }
}

function readLast(storage: UpdateStoreDeps["storage"]): number {
  try {
    const last = Number(storage?.getItem(LAST_KEY) ?? "");
    return Number.isFinite(last) ? last : 0;
  } catch {
    return 0;
  }
}

function write(storage: UpdateStoreDeps["storage"], key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // The setting holds for this page only.
  }
}

export function createUpdateStore(deps: UpdateStoreDeps = {}) {
  const storage = deps.storage === undefined ? (pageStorage() ?? null) : deps.storage;
  const now = deps.now ?? Date.now;
  const version = deps.version ?? appVersion;
  const check = deps.check ?? ((current: string) => checkForUpdate(current));
  // Keeps one automatic check in flight; a tick that finds it set is dropped.
  let running = false;

  return createStore<UpdateState>()((set, get) => ({
    auto: readAuto(storage),
    latest: null,
    setAuto(on) {
      write(storage, AUTO_KEY, on ? "1" : "0");
      if (on) {
        set({ auto: true });
        void get().run(true);
      } else {
        set({ auto: false, latest: null });
      }
    },
    note(result) {
      if (result.kind === "installable" || result.kind === "available") {
        set({ latest: result.latest });
      } else if (result.kind === "latest") {
        set({ latest: null });
      }
    },
    async run(force = false) {
      if (!get().auto || running) return;
      if (!force && now() - readLast(storage) < UPDATE_CHECK_MIN_GAP_MS) return;
      running = true;
      try {
        const result = await check(await version());
        if (result.kind !== "error") write(storage, LAST_KEY, String(now()));
        if (get().auto) get().note(result);
      } catch {
        // An automatic check shows nothing; the next tick tries again.
      } finally {
        running = false;
      }
    },
  }));
}

export type UpdateStore = ReturnType<typeof createUpdateStore>;

export const updateStore: UpdateStore = createUpdateStore();

/** Starts the automatic checks: one now, then one per hour; a second call starts nothing. */
export function createUpdateChecks(store: UpdateStore) {
  let timer: ReturnType<typeof setInterval> | null = null;
  return () => {
    if (timer !== null) return;
    void store.getState().run();
    timer = setInterval(() => void store.getState().run(), UPDATE_TICK_MS);
  };
}

export const startUpdateChecks = createUpdateChecks(updateStore);

/** The newer version to advertise in the menu, or null. */
export function useUpdateLatest(): string | null {
  return useStore(updateStore, (s) => s.latest);
}
