import { describe, expect, it, vi } from "vitest";
import { createDocStore, type DocFields, type DocStore } from "./docStore";
import { translate } from "../i18n/translate";
import { newTab } from "./queries";
import type { Anchor, LibraryItem, Tab, TreeNode } from "./records";

const link = (id: string, srcId: string, rev = "1", from = 0, to = 1): Anchor => ({
  id,
  from,
  to,
  ref: { kind: "block", srcId, title: "B", rev, base: "x" },
});
const tab = (id: string, extra: Partial<Tab> = {}): Tab => newTab({ id, title: id, ...extra });
const node = (
  id: string,
  parentId: string | null,
  kind: TreeNode["kind"],
  extra: Partial<TreeNode> = {},
): TreeNode => ({
  id,
  parentId,
  kind,
  name: kind === "prompt" ? "" : id,
  ...extra,
});
const item = (id: string, extra: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  kind: "snippet",
  title: id,
  content: `text ${id}`,
  version: 1,
  ...extra,
});

/** Project P with folder F holding prompt n1 (tab t1); loose tabs t2 (image), t3 (closed). */
function fixture(): DocFields {
  return {
    tabs: [
      tab("t1", { nodeId: "n1", content: "filed" }),
      tab("t2", { content: "image here", anchors: [{ id: "a1", from: 0, to: 5 }] }),
      tab("t3", { content: "kept", open: false, closedAt: 5 }),
      tab("t4", { content: "uses b1", anchors: [link("a2", "b1")] }),
    ],
    activeId: "t2",
    library: [
      item("b1"),
      item("b2", { projectIds: ["P", "Q"] }),
      item("b3", { projectIds: ["P"], folderId: "f1" }),
    ],
    libFolders: [{ id: "f1", name: "Folder", open: false }],
    nodes: [
      node("P", null, "project"),
      node("F", "P", "folder", { open: false }),
      node("n1", "F", "prompt", { tabId: "t1" }),
      node("Q", null, "project"),
    ],
    ready: true,
    starter: false,
    images: { t2: { a1: "data:image/png;base64,AAAA" } },
    rev: {},
  };
}

function storeWith(fields: DocFields = fixture()): DocStore {
  const store = createDocStore(async () => {});
  store.setState(fields);
  return store;
}

type Act = (s: ReturnType<DocStore["getState"]>) => unknown;

describe("refusals leave the state identical", () => {
  const cases: [string, Act][] = [
    ["closeTab of an unknown id", (s) => s.closeTab("nope")],
    ["deleteTab of a filed tab", (s) => s.deleteTab("t1")],
    ["deleteTab of an unknown id", (s) => s.deleteTab("nope")],
    ["setActive of an unknown id", (s) => s.setActive("nope")],
    ["setActive of the active tab", (s) => s.setActive("t2")],
    ["updateTab of an unknown id", (s) => s.updateTab("nope", { title: "x" })],
    ["updateTab with equal values", (s) => s.updateTab("t2", { content: "image here" })],
    ["setVar of an unknown tab", (s) => s.setVar("nope", "a", "b")],
    ["openDoc of an unknown id", (s) => s.openDoc("nope")],
    ["setAnchors of an unknown tab", (s) => s.setAnchors("nope", [])],
    ["replaceAnchorText of a missing anchor", (s) => s.replaceAnchorText("t2", "zz", "x")],
    ["addImage for a missing anchor", (s) => s.addImage("t2", "zz", "data:image/png;base64,B")],
    ["updateLib of an unknown id", (s) => s.updateLib("nope", { title: "x" })],
    ["removeLib of a linked block", (s) => expect(s.removeLib("b1")).toBe(false)],
    ["restoreLib of an existing id", (s) => s.restoreLib(item("b2"))],
    ["renameLibFolder of an unknown id", (s) => s.renameLibFolder("nope", "x")],
    ["toggleLibFolder of an unknown id", (s) => s.toggleLibFolder("nope")],
    ["moveLib to a folder that does not exist", (s) => s.moveLib("b1", "nope", null)],
    ["moveLib of an unknown item", (s) => s.moveLib("nope", null, null)],
    ["attachTab of a filed tab", (s) => s.attachTab("t1", "P")],
    ["renameNode of an unknown id", (s) => s.renameNode("nope", "x")],
    ["deleteNode of an unknown id", (s) => s.deleteNode("nope")],
    ["moveNode of a folder into its own child", (s) => s.moveNode("F", "n1", null)],
    ["moveNode into itself", (s) => s.moveNode("F", "F", null)],
    ["toggleNode of an unknown id", (s) => s.toggleNode("nope")],
    ["setLibProjects with the same list", (s) => s.setLibProjects("b3", ["P", "P", "zz"])],
  ];
  it.each(cases)("%s", (_name, act) => {
    const store = storeWith();
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    act(before);
    expect(store.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("changes copy only what they change", () => {
  type Field = "tabs" | "activeId" | "library" | "libFolders" | "nodes" | "images" | "rev";
  const cases: [string, Act, Field[]][] = [
    ["addTab", (s) => s.addTab({ title: "n" }), ["tabs", "activeId"]],
    ["setActive", (s) => s.setActive("t4"), ["activeId"]],
    ["updateTab content", (s) => s.updateTab("t4", { content: "new" }), ["tabs"]],
    ["setVar", (s) => s.setVar("t4", "x", "1"), ["tabs"]],
    [
      "setAnchors keeping every picture",
      (s) => s.setAnchors("t2", [{ id: "a1", from: 0, to: 4 }]),
      ["tabs"],
    ],
    ["setAnchors dropping a picture", (s) => s.setAnchors("t2", []), ["tabs", "images"]],
    ["closeTab of a kept tab", (s) => s.closeTab("t4"), ["tabs"]],
    ["addImage", (s) => s.addImage("t2", "a1", "data:image/png;base64,B"), ["images"]],
    ["updateLib", (s) => s.updateLib("b2", { title: "t" }), ["library"]],
    ["toggleLibFolder", (s) => s.toggleLibFolder("f1"), ["libFolders"]],
    [
      "moveLib into a collapsed folder",
      (s) => s.moveLib("b1", "f1", null),
      ["library", "libFolders"],
    ],
    ["addProject", (s) => s.addProject("X"), ["nodes"]],
    ["toggleNode", (s) => s.toggleNode("F"), ["nodes"]],
    ["renameNode of a prompt renames its tab", (s) => s.renameNode("n1", "x"), ["tabs"]],
  ];
  const all: Field[] = ["tabs", "activeId", "library", "libFolders", "nodes", "images", "rev"];
  it.each(cases)("%s", (_name, act, changed) => {
    const store = storeWith();
    const before = store.getState();
    act(before);
    const after = store.getState();
    for (const field of all) {
      if (changed.includes(field)) expect(after[field], field).not.toBe(before[field]);
      else expect(after[field], field).toBe(before[field]);
    }
    // Records that did not change keep their identity.
    if (after.tabs !== before.tabs) {
      const untouched = before.tabs.filter((t) => after.tabs.includes(t));
      expect(untouched.length).toBeGreaterThanOrEqual(before.tabs.length - 1);
    }
  });
});

describe("tabs", () => {
  it.each([
    ["empty", "", [], undefined, false],
    ["blanks only", "  \n\t\n", [], undefined, false],
    ["one anchor", "", [{ id: "a", from: 0, to: 0 }], undefined, true],
    ["filed", "", [], "n9", true],
  ])("closing the only open tab when %s", (_n, content, anchors, nodeId, kept) => {
    const only = tab("x", {
      content: content as string,
      anchors: anchors as Anchor[],
      nodeId: nodeId as string,
    });
    const store = storeWith({
      ...fixture(),
      tabs: [only],
      activeId: "x",
      images: { x: { a: "data:image/x" } },
    });
    store.getState().closeTab("x");
    const s = store.getState();
    expect(s.tabs.some((t) => t.id === "x")).toBe(kept);
    expect("x" in s.images).toBe(kept);
    expect(s.tabs).toHaveLength(kept ? 2 : 1);
    const fresh = s.tabs[s.tabs.length - 1];
    expect(fresh).toMatchObject({
      title: translate("common.untitled"),
      content: "",
      vars: {},
      anchors: [],
    });
    expect(s.activeId).toBe(fresh.id);
  });

  it.each([
    ["the active third of four activates the second", "c", "c", "b"],
    ["the active first activates the new first", "a", "a", "b"],
    ["a tab that is not active keeps activeId", "c", "a", "a"],
  ])("closing %s", (_n, closing, active, expected) => {
    const tabs = ["a", "b", "c", "d"].map((id) => tab(id, { content: "x" }));
    const store = storeWith({ ...fixture(), tabs, activeId: active });
    store.getState().closeTab(closing);
    expect(store.getState().activeId).toBe(expected);
    expect(store.getState().tabs.find((t) => t.id === closing)).toMatchObject({ open: false });
  });

  it("deleting the active loose tab activates the first open tab", () => {
    const tabs = ["a", "b", "c"].map((id) => tab(id));
    const store = storeWith({ ...fixture(), tabs, activeId: "c", images: { c: {} } });
    store.getState().deleteTab("c");
    expect(store.getState().activeId).toBe("a");
    expect(store.getState().images).toEqual({});
  });

  it("updateTab with a title drops autoTitle unless the patch names it; key order stays", () => {
    const store = storeWith({
      ...fixture(),
      tabs: [tab("a", { autoTitle: true, path: "/p" })],
      activeId: "a",
    });
    store.getState().updateTab("a", { title: "New" });
    expect(store.getState().tabs[0]).not.toHaveProperty("autoTitle");
    store.getState().updateTab("a", { title: "Other", autoTitle: true, open: true });
    expect(Object.keys(store.getState().tabs[0])).toEqual([
      "id",
      "title",
      "content",
      "vars",
      "anchors",
      "open",
      "autoTitle",
      "path",
    ]);
  });

  it("replaceAnchorText moves later anchors by the difference", () => {
    const anchors: Anchor[] = [
      { id: "early", from: 0, to: 2 },
      link("target", "b1", "1", 3, 6),
      { id: "late", from: 6, to: 8 },
    ];
    const store = storeWith({
      ...fixture(),
      tabs: [tab("a", { content: "ab cde fg", anchors })],
      activeId: "a",
    });
    store.getState().replaceAnchorText("a", "target", "XXXXX");
    const t = store.getState().tabs[0];
    expect(t.content).toBe("ab XXXXX fg");
    expect(t.anchors.map((a) => [a.id, a.from, a.to])).toEqual([
      ["early", 0, 2],
      ["target", 3, 8],
      ["late", 8, 10],
    ]);
    expect(t.anchors[0]).toBe(anchors[0]);
  });

  it("openDoc reopens a closed tab, keeping closedAt", () => {
    const store = storeWith();
    store.getState().openDoc("t3");
    const s = store.getState();
    expect(s.activeId).toBe("t3");
    expect(s.tabs[2]).toMatchObject({ open: true, closedAt: 5 });
  });
});

describe("library", () => {
  it("updateLib keeps a history of content changes, at most 100, newest first", () => {
    const history = Array.from({ length: 100 }, (_, i) => ({
      v: 100 - i,
      title: "t",
      content: `c${i}`,
      at: i,
    }));
    const store = storeWith({ ...fixture(), library: [item("b", { version: 101, history })] });
    store.getState().updateLib("b", { content: "text b" });
    expect(store.getState().library[0].history).toBe(history);
    store.getState().updateLib("b", { title: "renamed" });
    expect(store.getState().library[0].history).toBe(history);
    store.getState().updateLib("b", { content: "new", version: 102 });
    const next = store.getState().library[0];
    expect(next.history).toHaveLength(100);
    expect(next.history![0]).toMatchObject({ v: 101, title: "renamed", content: "text b" });
    expect(next.history![99].content).toBe("c98");
    expect(next.version).toBe(102);
  });

  it("addLib ignores id and version, limits to the active tab's project unless told", () => {
    const store = storeWith({ ...fixture(), activeId: "t1" });
    const a = store.getState().addLib({ id: "mine", version: 7, title: "A", content: "a" });
    expect(a.id).not.toBe("mine");
    expect(a.version).toBe(1);
    expect(a.projectIds).toEqual(["P"]);
    const b = store.getState().addLib({ title: "B", content: "b", projectIds: ["Q"] });
    expect(b.projectIds).toEqual(["Q"]);
    expect(store.getState().library.slice(-2)).toEqual([a, b]);
  });

  it("removeLib of a block linked only from a closed tab is refused", () => {
    const fields = fixture();
    fields.tabs[3] = { ...fields.tabs[3], open: false };
    const store = storeWith(fields);
    expect(store.getState().removeLib("b1")).toBe(false);
    expect(store.getState().removeLib("b2")).toBe(true);
    expect(store.getState().library.map((i) => i.id)).toEqual(["b1", "b3"]);
  });

  it.each([
    [["P", "P", "zz"], ["P"]],
    [[], undefined],
  ])("setLibProjects(%j) gives %j", (ids, expected) => {
    const store = storeWith();
    store.getState().setLibProjects("b2", ids);
    expect(store.getState().library[1].projectIds).toEqual(expected);
  });

  it("moveLib with an unknown beforeId appends; deleting a folder ungroups its items in place", () => {
    const store = storeWith();
    store.getState().moveLib("b1", "f1", "nope");
    let s = store.getState();
    expect(s.library.map((i) => [i.id, i.folderId])).toEqual([
      ["b2", undefined],
      ["b3", "f1"],
      ["b1", "f1"],
    ]);
    expect(s.libFolders[0].open).toBe(true);
    store.getState().deleteLibFolder("f1");
    s = store.getState();
    expect(s.library.map((i) => i.id)).toEqual(["b2", "b3", "b1"]);
    expect(s.library.some((i) => "folderId" in i)).toBe(false);
  });
});

describe("project tree", () => {
  it("deleteNode of a project removes its prompts, pictures and project limits", () => {
    const fields = fixture();
    fields.images = { ...fields.images, t1: { z: "data:image/png;base64,C" } };
    fields.activeId = "t1";
    const store = storeWith(fields);
    store.getState().deleteNode("P");
    const s = store.getState();
    expect(s.nodes.map((n) => n.id)).toEqual(["Q"]);
    expect(s.tabs.map((t) => t.id)).toEqual(["t2", "t3", "t4"]);
    expect(Object.keys(s.images)).toEqual(["t2"]);
    expect(s.library[1].projectIds).toEqual(["Q"]);
    expect(s.library[2]).not.toHaveProperty("projectIds");
    expect(s.library[0]).toBe(fields.library[0]);
    expect(s.activeId).toBe("t2");
  });

  it("addPrompt files a new active tab and opens the parent", () => {
    const store = storeWith();
    const id = store.getState().addPrompt("F", "Prompt");
    const s = store.getState();
    const t = s.tabs.find((x) => x.id === id)!;
    const n = s.nodes.find((x) => x.id === t.nodeId)!;
    expect(n).toMatchObject({ parentId: "F", kind: "prompt", name: "", tabId: id });
    expect(s.nodes[1].open).toBe(true);
    expect(s.activeId).toBe(id);
  });

  it("attachTab files a loose tab", () => {
    const store = storeWith();
    store.getState().attachTab("t4", "Q");
    const s = store.getState();
    const n = s.nodes[s.nodes.length - 1];
    expect(n).toMatchObject({ parentId: "Q", kind: "prompt", tabId: "t4" });
    expect(s.tabs[3].nodeId).toBe(n.id);
  });

  it("renameNode of a prompt keeps autoTitle", () => {
    const fields = fixture();
    fields.tabs[0] = { ...fields.tabs[0], autoTitle: true };
    const store = storeWith(fields);
    store.getState().renameNode("n1", "Named");
    expect(store.getState().tabs[0]).toMatchObject({ title: "Named", autoTitle: true });
  });
});

describe("applySync", () => {
  it("keeps local view state, brings new docs in closed, drops unsynced filed tabs", () => {
    const fields = fixture();
    fields.images.t1 = { z: "data:image/png;base64,C" };
    fields.activeId = "t1";
    const store = storeWith(fields);
    const same = fields.tabs[0];
    store.getState().applySync({
      nodes: [
        { id: "P", parentId: null, kind: "project", name: "P" },
        { id: "F", parentId: "P", kind: "folder", name: "F" },
        { id: "n1", parentId: "F", kind: "prompt", name: "", tabId: "t1" },
        { id: "n5", parentId: "P", kind: "prompt", name: "", tabId: "t5" },
      ],
      docs: [
        {
          id: "t1",
          nodeId: "n1",
          title: "t1",
          content: "filed",
          vars: {},
          anchors: [],
          images: {},
        },
        {
          id: "t5",
          nodeId: "n5",
          title: "five",
          content: "5",
          vars: {},
          anchors: [],
          images: {},
          autoTitle: true,
        },
      ],
      library: [item("x")],
      folders: [{ id: "f1", name: "renamed" }],
    });
    const s = store.getState();
    expect(s.nodes[1].open).toBe(false);
    expect(s.tabs.map((t) => t.id)).toEqual(["t2", "t3", "t4", "t1", "t5"]);
    expect(s.tabs[3]).toBe(same);
    expect(s.tabs[4]).toMatchObject({ open: false, autoTitle: true, nodeId: "n5" });
    expect(s.tabs[4]).not.toHaveProperty("closedAt");
    expect(s.images).toEqual({ t2: fields.images.t2, t1: {}, t5: {} });
    expect(s.libFolders).toEqual([{ id: "f1", name: "renamed", open: false }]);
    expect(s.rev).toEqual({});
    expect(s.activeId).toBe("t1");
  });

  it("raises rev only for tabs whose content or anchors changed", () => {
    const store = storeWith();
    const doc = { id: "t1", nodeId: "n1", vars: {}, anchors: [], images: {} };
    store.getState().applySync({
      ...fixture(),
      folders: [],
      docs: [{ ...doc, title: "renamed", content: "filed" }],
    });
    expect(store.getState().rev).toEqual({});
    store.getState().applySync({
      ...fixture(),
      folders: [],
      docs: [{ ...doc, title: "renamed", content: "changed" }],
    });
    expect(store.getState().rev).toEqual({ t1: 1 });
  });
});
