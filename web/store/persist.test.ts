import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { createPersistentDocStore, IMAGES_FILE, registerStarterPacks, STATE_FILE } from "./index";
import { Persistence } from "./persist";
import { MemoryStorage } from "../testing/memoryStorage";
import { StoreStandIn } from "./storeStandIn";
import type { DocState } from "./records";

const fixture = (name: string) =>
  readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8");

function setup(options: { starter?: string } = {}) {
  const disk = new StoreStandIn();
  const storage = new MemoryStorage();
  if (options.starter) storage.items.set("kv.starter", options.starter);
  const onSaveFailed = vi.fn();
  const onSaveRecovered = vi.fn();
  const start = () => {
    const persistence = new Persistence({
      open: disk.open,
      storage: () => storage,
      onSaveFailed,
      onSaveRecovered,
    });
    const store = createPersistentDocStore(persistence);
    return { persistence, store };
  };
  return { disk, storage, onSaveFailed, onSaveRecovered, start };
}

const docState = (s: DocState): DocState => ({
  tabs: s.tabs,
  activeId: s.activeId,
  library: s.library,
  libFolders: s.libFolders,
  nodes: s.nodes,
});

beforeEach(() => {
  langStore.setState({ lang: "de" });
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("start", () => {
  it("first start: starter, empty library, one empty active tab, both files written 500 ms later", async () => {
    const { disk, start } = setup();
    const { store } = start();
    await store.getState().init();
    const s = store.getState();
    expect(s).toMatchObject({ ready: true, starter: true, library: [], nodes: [] });
    expect(s.tabs).toHaveLength(1);
    expect(s.tabs[0]).toMatchObject({ id: s.activeId, title: "Unbenannt", content: "" });
    await vi.advanceTimersByTimeAsync(499);
    expect(disk.saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.saves.sort()).toEqual([IMAGES_FILE, STATE_FILE]);
    expect(Object.keys(disk.state(STATE_FILE) as object)).toEqual([
      "tabs",
      "activeId",
      "library",
      "libFolders",
      "nodes",
    ]);

    // The next start finds state.json: no starter, and the empty library stays empty.
    const again = start().store;
    await again.getState().init();
    expect(again.getState()).toMatchObject({ starter: false, library: [] });
  });

  it("no state.json with the starter answered gives the seed library", async () => {
    const { start } = setup({ starter: "done" });
    const { store } = start();
    await store.getState().init();
    const lib = store.getState().library;
    expect(lib.map((i) => [i.kind, i.title, i.version])).toEqual([
      ["snippet", "Rolle", 1],
      ["snippet", "Ausgabeformat", 1],
      ["template", "Code-Review", 1],
    ]);
    expect(lib[0].content).toBe("Du bist ein erfahrener {{rolle}}.\n");
    expect(store.getState().starter).toBe(false);
  });

  it("a stored state without library gets the seed items", async () => {
    const { disk, start } = setup();
    disk.files.set(STATE_FILE, JSON.stringify({ state: { tabs: [], activeId: "" } }));
    const { store } = start();
    await store.getState().init();
    expect(store.getState().library).toHaveLength(3);
    expect(store.getState().starter).toBe(false);
  });
});

describe("starter", () => {
  registerStarterPacks((packId, lang) =>
    packId === "marketing"
      ? {
          folder: `Marketing ${lang}`,
          items: [
            { kind: "snippet", title: "Tone", content: "t\n", origin: `kv-marketing-${lang}-tone` },
            {
              kind: "template",
              title: "Ad copy",
              content: "a\n",
              origin: `kv-marketing-${lang}-ad-copy`,
            },
          ],
          prompts: [
            { title: "Example: LinkedIn post", content: "p1\n" },
            { title: "Example: newsletter subject", content: "p2\n" },
          ],
        }
      : null,
  );

  it("the empty card keeps the library and the untitled tab and writes state.json at once", async () => {
    const { disk, storage, start } = setup();
    const { store } = start();
    await store.getState().init();
    const before = store.getState();
    await store.getState().applyStarter(null);
    const s = store.getState();
    expect(s).toMatchObject({
      starter: false,
      library: [],
      tabs: before.tabs,
      activeId: before.activeId,
    });
    expect(s.library).not.toBe(before.library);
    expect(storage.items.get("kv.starter")).toBe("done");
    expect(disk.saves).toContain(STATE_FILE);
  });

  it("a pack adds its folder, items and example tabs; the empty untitled tab goes", async () => {
    const { disk, start } = setup();
    disk.files.set(
      STATE_FILE,
      JSON.stringify({
        state: {
          tabs: [{ id: "keep", title: "K", content: "text", vars: {}, anchors: [] }],
          library: [],
        },
      }),
    );
    langStore.setState({ lang: "en" });
    const { store } = start();
    await store.getState().init();
    store.getState().addTab();
    await store.getState().applyStarter("marketing");
    const s = store.getState();
    expect(s.libFolders).toEqual([{ id: s.libFolders[0].id, name: "Marketing en" }]);
    expect(s.library.map((i) => [i.kind, i.version, i.folderId, i.origin])).toEqual([
      ["snippet", 1, s.libFolders[0].id, "kv-marketing-en-tone"],
      ["template", 1, s.libFolders[0].id, "kv-marketing-en-ad-copy"],
    ]);
    expect(s.tabs.map((t) => t.title)).toEqual([
      "K",
      "Example: LinkedIn post",
      "Example: newsletter subject",
    ]);
    expect(s.activeId).toBe(s.tabs[1].id);
    expect(s.starter).toBe(false);
    expect((disk.state(STATE_FILE) as DocState).library).toHaveLength(2);
  });
});

describe("migration of older shapes", () => {
  it("projects before the tree, the closed list, old library fields", async () => {
    const { disk, start } = setup();
    disk.files.set(STATE_FILE, fixture("projects-before-tree.json"));
    const { store } = start();
    await store.getState().init();
    const s = store.getState();

    expect(s.nodes.map((n) => [n.kind, n.parentId, n.name, n.tabId])).toEqual([
      ["project", null, "X", undefined],
      ["prompt", "p1", "", "t1"],
      ["project", null, "Projekt", undefined],
      ["prompt", "p2", "", "t3"],
    ]);
    const [t1, t2, t3, t9] = s.tabs;
    expect(t1).toEqual({
      id: "t1",
      title: "Filed",
      content: "one",
      vars: { a: "1" },
      anchors: [],
      nodeId: s.nodes[1].id,
    });
    expect(t2).not.toHaveProperty("nodeId");
    expect(t3.nodeId).toBe(s.nodes[3].id);
    expect(t9).toMatchObject({
      id: "t9",
      content: "old",
      anchors: [],
      open: false,
      closedAt: 1700000000000,
    });
    expect(s.tabs).toHaveLength(4);
    expect(s.activeId).toBe("t1");

    expect(s.library).toEqual([
      {
        id: "b1",
        kind: "snippet",
        title: "B1",
        content: "c",
        version: 1,
        projectIds: ["p2", "p1"],
      },
      { id: "b2", kind: "snippet", title: "B2", content: "c", version: 1 },
      {
        id: "b3",
        kind: "template",
        title: "B3",
        content: "c",
        version: 4,
        history: [{ v: 2, title: "B3", content: "older", at: 5 }],
      },
      { id: "b4", kind: "snippet", title: "B4", content: "c", version: 1, origin: "o4" },
    ]);
    expect(s.libFolders).toEqual([{ id: "f1", name: "F" }]);

    // The converted shape is written back at once.
    await vi.advanceTimersByTimeAsync(500);
    const saved = disk.state(STATE_FILE) as Record<string, unknown>;
    expect(saved).not.toHaveProperty("projects");
    expect(saved).not.toHaveProperty("closed");
    expect(saved.tabs).toEqual(JSON.parse(JSON.stringify(s.tabs)));
  });

  it("drops nodes whose parent was dropped in the same pass, and nodes with a bad parent", async () => {
    const { disk, start } = setup();
    disk.files.set(STATE_FILE, fixture("orphans.json"));
    const { store } = start();
    await store.getState().init();
    const s = store.getState();
    expect(s.nodes.map((n) => n.id)).toEqual(["P", "n2"]);
    expect(s.tabs[0]).not.toHaveProperty("nodeId");
    expect(s.tabs[1].nodeId).toBe("n2");
    expect(s.activeId).toBe("t1");
  });

  it.each([
    ["tabs that are not a list", { tabs: "x", library: [] }],
    [
      "a tab without text fields",
      { tabs: [{ id: "a", anchors: [{ id: "z", from: 0, to: 9 }] }], library: [] },
    ],
    [
      "only closed tabs",
      { tabs: [{ id: "a", title: "", content: "x", vars: {}, anchors: [], open: false }] },
    ],
  ])("repairs %s and leaves an open active tab", async (_name, state) => {
    const { disk, start } = setup();
    disk.files.set(STATE_FILE, JSON.stringify({ state }));
    const { store } = start();
    await store.getState().init();
    const s = store.getState();
    const active = s.tabs.find((t) => t.id === s.activeId)!;
    expect(active.open).not.toBe(false);
    for (const t of s.tabs) {
      expect(typeof t.title).toBe("string");
      expect(typeof t.content).toBe("string");
      expect(t.anchors.every((a) => a.to <= t.content.length)).toBe(true);
    }
  });
});

describe("saving", () => {
  async function started(files: Record<string, string> = {}) {
    const env = setup({ starter: "done" });
    for (const [name, text] of Object.entries(files)) env.disk.files.set(name, text);
    const { store, persistence } = env.start();
    await store.getState().init();
    await vi.advanceTimersByTimeAsync(500);
    env.disk.saves = [];
    return { ...env, store, persistence };
  }

  it("a reload after a save gives back the same documents and pictures", async () => {
    const { store, persistence, start } = await started();
    const s = store.getState();
    const id = s.addTab({
      title: "Mine",
      content: "hello {{x}}",
      anchors: [{ id: "a", from: 0, to: 5 }],
    });
    s.setVar(id, "x", "world");
    s.addImage(id, "a", "data:image/png;base64,AAAA");
    const project = s.addProject("Proj");
    s.addPrompt(project, "Filed");
    s.addLibFolder("Folder");
    s.updateLib(s.library[0].id, { content: "changed", version: 2 });
    expect(await persistence.flushSaves()).toBe(true);

    const reloaded = start().store;
    await reloaded.getState().init();
    expect(docState(reloaded.getState())).toEqual(docState(store.getState()));
    expect(reloaded.getState().images).toEqual(store.getState().images);
    expect(JSON.stringify(docState(reloaded.getState()))).toBe(
      JSON.stringify(docState(store.getState())),
    );
  });

  it("three changes within 500 ms write state.json once; images alone write only images.json", async () => {
    const { store, disk } = await started();
    const id = store.getState().activeId;
    for (const text of ["a", "ab", "abc"]) {
      store.getState().updateTab(id, { content: text });
      await vi.advanceTimersByTimeAsync(200);
    }
    await vi.advanceTimersByTimeAsync(300);
    expect(disk.saves).toEqual([STATE_FILE]);
    expect((disk.state(STATE_FILE) as DocState).tabs[0].content).toBe("abc");

    store.getState().setAnchors(id, [{ id: "img", from: 0, to: 1 }]);
    await vi.advanceTimersByTimeAsync(500);
    disk.saves = [];
    store.getState().addImage(id, "img", "data:image/png;base64,B");
    await vi.advanceTimersByTimeAsync(500);
    expect(disk.saves).toEqual([IMAGES_FILE]);
  });

  it("typing beside a picture writes only state.json; removing the picture's range writes both", async () => {
    const { store, disk } = await started();
    const id = store
      .getState()
      .addTab({ content: "img text", anchors: [{ id: "img", from: 0, to: 3 }] });
    store.getState().addImage(id, "img", "data:image/png;base64,B");
    await vi.advanceTimersByTimeAsync(500);
    disk.saves = [];
    store.getState().updateTab(id, { content: "img text!" });
    store.getState().setAnchors(id, [{ id: "img", from: 0, to: 3 }]);
    await vi.advanceTimersByTimeAsync(500);
    expect(disk.saves).toEqual([STATE_FILE]);
    disk.saves = [];
    store.getState().setAnchors(id, []);
    await vi.advanceTimersByTimeAsync(500);
    expect(disk.saves.sort()).toEqual([IMAGES_FILE, STATE_FILE]);
  });

  it("flushSaves with nothing pending writes nothing", async () => {
    const { persistence, disk } = await started();
    expect(await persistence.flushSaves()).toBe(true);
    expect(disk.saves).toEqual([]);
  });

  it("flushSaves waits for a write already under way, and writes never overtake each other", async () => {
    const persistence = new Persistence({
      open: new StoreStandIn().open,
      storage: () => new MemoryStorage(),
    });
    const order: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    persistence.scheduleSave("f", async () => {
      order.push("first:start");
      await gate;
      order.push("first:end");
    });
    await vi.advanceTimersByTimeAsync(500);
    persistence.scheduleSave("f", async () => {
      order.push("second");
    });
    let flushed = false;
    const flush = persistence.flushSaves().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(flushed).toBe(false);
    expect(order).toEqual(["first:start"]);
    release();
    await flush;
    expect(order).toEqual(["first:start", "first:end", "second"]);
  });

  it("a failing save is reported once until a save succeeds, and flush reports it", async () => {
    const { store, disk, persistence, onSaveFailed, onSaveRecovered } = await started();
    disk.failingSaves.add(STATE_FILE);
    const id = store.getState().activeId;
    store.getState().updateTab(id, { content: "x" });
    await vi.advanceTimersByTimeAsync(500);
    store.getState().updateTab(id, { content: "xy" });
    expect(await persistence.flushSaves()).toBe(false);
    expect(onSaveFailed).toHaveBeenCalledTimes(1);
    expect(onSaveRecovered).not.toHaveBeenCalled();
    expect(store.getState().tabs[0].content).toBe("xy");

    // Nothing new pending: the flush tries the failed file again.
    disk.failingSaves.clear();
    expect(await persistence.flushSaves()).toBe(true);
    expect((disk.state(STATE_FILE) as DocState).tabs[0].content).toBe("xy");
    expect(onSaveRecovered).toHaveBeenCalledTimes(1);

    disk.failingSaves.add(STATE_FILE);
    store.getState().updateTab(id, { content: "xyz" });
    expect(await persistence.flushSaves()).toBe(false);
    expect(onSaveFailed).toHaveBeenCalledTimes(2);
    expect(onSaveRecovered).toHaveBeenCalledTimes(1);
  });

  it("saving recovers only once every failed file is stored again", async () => {
    const { store, disk, persistence, onSaveRecovered } = await started();
    disk.failingSaves.add(STATE_FILE);
    disk.failingSaves.add(IMAGES_FILE);
    const id = store.getState().activeId;
    store.getState().updateTab(id, { content: "x", anchors: [{ id: "a", from: 0, to: 1 }] });
    store.getState().addImage(id, "a", "data:image/png;base64,AA");
    expect(await persistence.flushSaves()).toBe(false);
    disk.failingSaves.delete(IMAGES_FILE);
    expect(await persistence.flushSaves()).toBe(false);
    expect(onSaveRecovered).not.toHaveBeenCalled();
    disk.failingSaves.clear();
    expect(await persistence.flushSaves()).toBe(true);
    expect(onSaveRecovered).toHaveBeenCalledTimes(1);
  });
});

describe("local-storage fallback", () => {
  it("state.json falls back to local storage when the plugin fails; images.json keeps its file", async () => {
    const { disk, storage, start } = setup({ starter: "done" });
    disk.failing.add(STATE_FILE);
    disk.files.set(STATE_FILE, JSON.stringify({ state: { tabs: [] } }));
    const local = {
      tabs: [{ id: "L", title: "Local", content: "c", vars: {}, anchors: [] }],
      activeId: "L",
      library: [],
    };
    storage.items.set("kavrin.state.json", JSON.stringify(local));
    const { store, persistence } = start();
    await store.getState().init();
    expect(store.getState().tabs.map((t) => t.id)).toEqual(["L"]);
    expect(persistence.isFallback(STATE_FILE)).toBe(true);
    expect(persistence.isFallback(IMAGES_FILE)).toBe(false);

    store.getState().updateTab("L", { content: "changed" });
    await persistence.flushSaves();
    expect(JSON.parse(storage.items.get("kavrin.state.json")!).tabs[0].content).toBe("changed");
    expect(disk.state(STATE_FILE)).toEqual({ tabs: [] });
    expect(disk.files.has(IMAGES_FILE)).toBe(true);

    // A full or broken local storage is a failed save like any other.
    storage.broken = true;
    store.getState().updateTab("L", { content: "lost?" });
    expect(await persistence.flushSaves()).toBe(false);
    storage.broken = false;
    expect(await persistence.flushSaves()).toBe(true);
    expect(JSON.parse(storage.items.get("kavrin.state.json")!).tabs[0].content).toBe("lost?");
  });

  it("an unreadable local copy loads as null", async () => {
    const { disk, storage, start } = setup({ starter: "done" });
    disk.failing.add(STATE_FILE);
    storage.items.set("kavrin.state.json", "{broken");
    const { persistence } = start();
    expect(await persistence.loadStoreFile(STATE_FILE)).toBeNull();
  });

  it("unreadable local storage counts the starter as done", async () => {
    const { storage, start } = setup();
    storage.broken = true;
    const { store } = start();
    await store.getState().init();
    expect(store.getState().starter).toBe(false);
    expect(store.getState().library).toHaveLength(3);
  });
});
