import { afterEach, describe, expect, it, vi } from "vitest";
import { createDocStore, type DocStore } from "../store";
import { SYNC_DEBOUNCE_MS, SYNC_INTERVAL_MS } from "../shell/constants";
import type { DriveClient, GoogleTokens } from "./google";
import { SYNC_SECRET_ID } from "./secret";
import { openSyncFile, sealSyncFile } from "./syncFile";
import {
  cleanSyncState,
  createSyncStore,
  GOOGLE_TOKENS_ID,
  installSyncTriggers,
  syncErrorCode,
  type SyncDeps,
  type SyncStoreApi,
  type SyncStoreState,
  type SyncTarget,
} from "./syncStore";

const SECRET = "ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567";
const DIR = "/shared/Sync";
const PATH = "/shared/Sync/kavrin.kvsync";

/** Folders shared by the devices: file texts by path. */
class SharedFolder {
  files = new Map<string, string>();
  writes = 0;
  private hook: (() => Promise<void>) | null = null;

  /** Runs once when the next write arrives, before the write looks at the file. */
  beforeWrite(run: () => Promise<void>) {
    this.hook = run;
  }

  target(dir: string): SyncTarget {
    const path = `${dir}/kavrin.kvsync`;
    return {
      read: async () => this.files.get(path) ?? null,
      write: async (text, expected) => {
        const run = this.hook;
        this.hook = null;
        await run?.();
        if (expected !== undefined && (this.files.get(path) ?? null) !== expected) return false;
        this.writes++;
        this.files.set(path, text);
        return true;
      },
    };
  }
}

interface Device {
  docs: DocStore;
  sync: SyncStoreApi;
  keychain: Map<string, string>;
  saved: SyncStoreState[];
  applied: number;
  revoked: string[];
  deps: SyncDeps;
}

let uuid = 0;

function device(
  folder: SharedFolder,
  options: Partial<SyncDeps> & { secret?: string | null } = {},
) {
  const docs = createDocStore(async () => {});
  docs.setState({ ready: true });
  const keychain = new Map<string, string>();
  if (options.secret !== null) keychain.set(SYNC_SECRET_ID, options.secret ?? SECRET);
  let stored: unknown = null;
  const d: Device = { docs, keychain, saved: [], applied: 0, revoked: [] } as unknown as Device;
  const applySync = docs.getState().applySync;
  docs.setState({
    applySync: (data) => {
      d.applied++;
      applySync(data);
    },
  });
  d.deps = {
    docs,
    loadState: async () => stored,
    saveState: async (record) => {
      stored = structuredClone(record);
      d.saved.push(stored as SyncStoreState);
    },
    keychainGet: async (id) => keychain.get(id) ?? null,
    keychainSet: async (id, secret) => void keychain.set(id, secret),
    keychainDelete: async (id) => void keychain.delete(id),
    pickFolder: async () => DIR,
    ask: async () => true,
    folderTarget: (dir) => folder.target(dir),
    drive: (tokens) =>
      ({
        email: () => tokens.email,
        read: async () => null,
        write: async () => {},
        revoke: async () => void d.revoked.push(tokens.refresh),
      }) satisfies DriveClient,
    signIn: async () => ({ refresh: "r", access: "a", exp: 1, email: "me@example.org" }),
    signInConfigured: () => true,
    translate: (key) => key,
    now: () => 1000,
    newId: () => `id${++uuid}`,
    ...options,
  };
  d.sync = createSyncStore(d.deps);
  return d;
}

function project(d: Device, name: string, prompts: Record<string, string> = {}) {
  const projectId = d.docs.getState().addProject(name);
  for (const [title, content] of Object.entries(prompts)) {
    const tabId = d.docs.getState().addPrompt(projectId, title);
    d.docs.getState().updateTab(tabId, { content });
  }
  return projectId;
}

const titles = (d: Device) => d.docs.getState().library.map((i) => i.title);
const prompts = (d: Device) =>
  d.docs
    .getState()
    .tabs.filter((t) => t.nodeId !== undefined)
    .map((t) => `${t.title}:${t.content}`);

async function connect(d: Device) {
  await d.sync.getState().init();
  await d.sync.getState().chooseFolder();
}

afterEach(() => vi.useRealTimers());

describe("syncNow", () => {
  it("does nothing without a target", async () => {
    const folder = new SharedFolder();
    const d = device(folder);
    await d.sync.getState().init();
    await d.sync.getState().syncNow();
    expect(folder.files.size).toBe(0);
    expect(d.sync.getState().error).toBeNull();
  });

  it("fails with nosk without a sync secret", async () => {
    const d = device(new SharedFolder(), { secret: null });
    await connect(d);
    expect(d.sync.getState().errorCode).toBe("nosk");
    expect(d.sync.getState().error).toBe("sync.err.nosk");
    expect(d.sync.getState().hasSecret).toBe(false);
  });

  it("writes this device's content into an empty folder and keeps base and text", async () => {
    const folder = new SharedFolder();
    const d = device(folder);
    d.docs.getState().addLib({ title: "Greeting", content: "Hello" });
    await connect(d);
    const text = folder.files.get(PATH)!;
    expect((await openSyncFile(SECRET, text)).library.map((i) => i.title)).toEqual(["Greeting"]);
    const record = d.saved.at(-1)!;
    expect(record.dir).toBe(DIR);
    expect(record.lastText).toBe(text);
    expect(record.base!.library).toHaveLength(1);
    expect(d.applied).toBe(0);
    expect(d.sync.getState()).toMatchObject({ error: null, last: 1000, busy: false });
  });

  it("takes the first device's copies of blocks both had from the same source", async () => {
    const folder = new SharedFolder();
    const a = device(folder);
    const b = device(folder);
    a.docs.getState().addLib({ title: "Starter", content: "S" });
    b.docs.getState().addLib({ title: "Starter", content: "S" });
    b.docs.getState().addLib({ title: "Own", content: "O" });
    await connect(a);
    await connect(b);
    expect(titles(b)).toEqual(["Own", "Starter"]);
    expect(b.docs.getState().library[1].id).toBe(a.docs.getState().library[0].id);
    expect(b.sync.getState().lastConflicts).toBe(0);
  });

  it("neither merges nor writes when nothing changed", async () => {
    const folder = new SharedFolder();
    const d = device(folder);
    await connect(d);
    const saves = d.saved.length;
    const writes = folder.writes;
    await d.sync.getState().syncNow();
    expect(folder.writes).toBe(writes);
    expect(d.saved.length).toBe(saves);
    expect(d.applied).toBe(0);
  });

  it("writes a local change without touching the documents; applies a remote one without writing", async () => {
    const folder = new SharedFolder();
    const a = device(folder);
    const b = device(folder);
    await connect(a);
    await connect(b);
    a.docs.getState().addLib({ title: "New here", content: "x" });
    const writes = folder.writes;
    await a.sync.getState().syncNow();
    expect(folder.writes).toBe(writes + 1);
    expect(a.applied).toBe(0);
    await b.sync.getState().syncNow();
    expect(titles(b)).toEqual(["New here"]);
    expect(folder.writes).toBe(writes + 1);
  });

  it("keeps both devices' changes made at once, with a copy of a prompt both edited", async () => {
    const folder = new SharedFolder();
    const a = device(folder);
    const b = device(folder);
    project(a, "P", { Plan: "v1" });
    await connect(a);
    await connect(b);
    expect(prompts(b)).toEqual(["Plan:v1"]);
    const tabA = a.docs.getState().tabs.find((t) => t.nodeId)!.id;
    const tabB = b.docs.getState().tabs.find((t) => t.nodeId)!.id;
    a.docs.getState().updateTab(tabA, { content: "from a" });
    a.docs.getState().addLib({ title: "A block", content: "a" });
    b.docs.getState().updateTab(tabB, { content: "from b" });
    b.docs.getState().addLib({ title: "B block", content: "b" });
    await a.sync.getState().syncNow();
    await b.sync.getState().syncNow();
    await a.sync.getState().syncNow();
    for (const d of [a, b]) {
      expect(titles(d).sort()).toEqual(["A block", "B block"]);
      expect(prompts(d).sort()).toEqual(["Plan (sync.conflictLabel):from a", "Plan:from b"]);
    }
    expect(b.sync.getState().lastConflicts).toBe(1);
  });

  it("starts over when the file changes between reading and writing", async () => {
    const folder = new SharedFolder();
    const a = device(folder);
    const b = device(folder);
    await connect(a);
    await connect(b);
    a.docs.getState().addLib({ title: "From a", content: "a" });
    b.docs.getState().addLib({ title: "From b", content: "b" });
    // b writes its change while a is between its read and its write.
    folder.beforeWrite(() => b.sync.getState().syncNow());
    await a.sync.getState().syncNow();
    const file = await openSyncFile(SECRET, folder.files.get(PATH)!);
    expect(file.library.map((i) => i.title).sort()).toEqual(["From a", "From b"]);
    expect(titles(a).sort()).toEqual(["From a", "From b"]);
  });

  it("leaves a change made during the run to the next run", async () => {
    const folder = new SharedFolder();
    const a = device(folder);
    const b = device(folder);
    await connect(a);
    await connect(b);
    b.docs.getState().addLib({ title: "Remote", content: "r" });
    await b.sync.getState().syncNow();
    a.docs.getState().addLib({ title: "Local", content: "l" });
    const a0 = folder.writes;
    // The run asks for the conflict label while it merges, after it took its snapshot.
    let typed = false;
    a.deps.translate = (key) => {
      if (key === "sync.conflictLabel" && !typed) {
        typed = true;
        a.docs.getState().addLib({ title: "Typed meanwhile", content: "t" });
      }
      return key;
    };
    a.docs.getState().addLib({ title: "Local 2", content: "l2" });
    await a.sync.getState().syncNow();
    expect(titles(a)).toContain("Typed meanwhile");
    expect(folder.writes).toBe(a0);
    await a.sync.getState().syncNow();
    expect(titles(a).sort()).toEqual(["Local", "Local 2", "Remote", "Typed meanwhile"]);
  });

  it("shows key for a file of another secret and replaces it after confirmation", async () => {
    const folder = new SharedFolder();
    folder.files.set(
      PATH,
      await sealSyncFile("ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ", {
        library: [],
        folders: [],
        nodes: [],
        docs: [],
      }),
    );
    const d = device(folder);
    d.docs.getState().addLib({ title: "Mine", content: "m" });
    await connect(d);
    expect(d.sync.getState().errorCode).toBe("key");
    expect(d.saved.at(-1)).toEqual({ dir: DIR });
    await d.sync.getState().replaceFile();
    expect(d.sync.getState().errorCode).toBeNull();
    expect((await openSyncFile(SECRET, folder.files.get(PATH)!)).library[0].title).toBe("Mine");
  });

  it("drops the base when another folder is chosen", async () => {
    const folder = new SharedFolder();
    const d = device(folder);
    await connect(d);
    expect(d.saved.at(-1)!.base).toBeDefined();
    d.deps.pickFolder = async () => "/other";
    d.deps.folderTarget = () => ({
      read: async () => {
        throw new Error("EACCES");
      },
      write: async () => true,
    });
    await d.sync.getState().chooseFolder();
    expect(d.saved.at(-1)).toEqual({ dir: "/other" });
    expect(d.sync.getState()).toMatchObject({ dir: "/other", errorCode: "io" });
  });

  it("stop revokes and deletes the drive tokens and forgets the target", async () => {
    const d = device(new SharedFolder());
    await d.sync.getState().init();
    await d.sync.getState().connectGoogle();
    expect(JSON.parse(d.keychain.get(GOOGLE_TOKENS_ID)!)).toEqual({
      refresh: "r",
      access: "a",
      exp: 1,
    });
    expect(d.saved.at(-1)!.google).toEqual({ email: "me@example.org" });
    expect(d.sync.getState().account).toBe("me@example.org");
    await d.sync.getState().stop();
    expect(d.revoked).toEqual(["r"]);
    expect(d.keychain.has(GOOGLE_TOKENS_ID)).toBe(false);
    expect(d.saved.at(-1)).toEqual({});
    expect(d.sync.getState()).toMatchObject({ dir: null, account: null });
  });

  it("fails with auth on the drive without tokens, and shows a transport failure as io", async () => {
    const d = device(new SharedFolder());
    await d.sync.getState().init();
    await d.sync.getState().connectGoogle();
    d.keychain.delete(GOOGLE_TOKENS_ID);
    await d.sync.getState().syncNow();
    expect(d.sync.getState().errorCode).toBe("auth");
    d.keychain.set(GOOGLE_TOKENS_ID, JSON.stringify({ refresh: "r", access: "a", exp: 1 }));
    d.deps.drive = () => ({
      email: () => undefined,
      read: async () => {
        throw new Error("net");
      },
      write: async () => {},
      revoke: async () => {},
    });
    await d.sync.getState().syncNow();
    expect(d.sync.getState().errorCode).toBe("io");
  });

  it("keeps the record and target when the sign-in fails", async () => {
    const d = device(new SharedFolder(), {
      signIn: async () => {
        throw new Error("denied");
      },
    });
    await connect(d);
    await d.sync.getState().connectGoogle();
    expect(d.sync.getState()).toMatchObject({ dir: DIR, errorCode: "denied", busy: false });
  });
});

describe("the sync secret", () => {
  it("is made once and shown until dismissed, or taken from another device", async () => {
    const folder = new SharedFolder();
    const a = device(folder, { secret: null });
    await a.sync.getState().init();
    expect(a.sync.getState().hasSecret).toBe(false);
    await a.sync.getState().createSecret();
    const shown = a.sync.getState().newSecret!;
    expect(a.keychain.get(SYNC_SECRET_ID)).toBe(shown);
    expect(a.sync.getState().syncId).toMatch(/^[0-9A-F]{4}-[0-9A-F]{4}$/);
    a.sync.getState().dismissNewSecret();
    expect(a.sync.getState().newSecret).toBeNull();

    const b = device(folder, { secret: null });
    await b.sync.getState().init();
    expect(await b.sync.getState().enterSecret("my password")).toBe(false);
    expect(b.keychain.has(SYNC_SECRET_ID)).toBe(false);
    expect(await b.sync.getState().enterSecret(shown.toLowerCase().replace(/-/g, " "))).toBe(true);
    expect(b.keychain.get(SYNC_SECRET_ID)).toBe(shown);
    expect(b.sync.getState().syncId).toBe(a.sync.getState().syncId);
  });
});

describe("triggers", () => {
  it("run 5 s after the last synced change, every minute and on focus", async () => {
    vi.useFakeTimers();
    const folder = new SharedFolder();
    const d = device(folder);
    const runs = vi.fn();
    const focus = new EventTarget();
    await connect(d);
    const real = d.sync.getState().syncNow;
    d.sync.setState({
      syncNow: async (o) => {
        runs();
        return real(o);
      },
    });
    const end = installSyncTriggers(d.sync, d.docs, focus as unknown as Window);
    // The run at start, once the record is loaded.
    await vi.waitFor(() => expect(runs).toHaveBeenCalledTimes(1));
    await vi.waitFor(() => expect(d.sync.getState().busy).toBe(false));
    runs.mockClear();

    d.docs.getState().addLib({ title: "x" });
    await vi.advanceTimersByTimeAsync(SYNC_DEBOUNCE_MS - 1000);
    d.docs.getState().addLib({ title: "y" });
    await vi.advanceTimersByTimeAsync(SYNC_DEBOUNCE_MS - 1);
    expect(runs).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toHaveBeenCalledTimes(1);

    d.docs.setState({ activeId: "other" });
    await vi.advanceTimersByTimeAsync(SYNC_DEBOUNCE_MS);
    expect(runs).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(SYNC_INTERVAL_MS - 2 * SYNC_DEBOUNCE_MS + 1000);
    expect(runs).toHaveBeenCalledTimes(2);
    focus.dispatchEvent(new Event("focus"));
    expect(runs).toHaveBeenCalledTimes(3);
    end();
  });
});

describe("helpers", () => {
  it("maps failures to codes and cleans the stored record", () => {
    expect(syncErrorCode(new Error("key"))).toBe("key");
    expect(syncErrorCode("denied")).toBe("denied");
    expect(syncErrorCode(new Error("net"))).toBe("io");
    expect(syncErrorCode(new Error("ENOENT"))).toBe("io");
    expect(
      cleanSyncState({ dir: 5, google: { email: 3 }, base: { library: 1 }, last: "x" }),
    ).toEqual({
      google: {},
    });
    expect(cleanSyncState(null)).toEqual({});
    expect(cleanSyncState({ dir: "/d", google: {}, lastText: "t" })).toEqual({
      dir: "/d",
      lastText: "t",
    });
  });
});

export type { GoogleTokens };
