import { describe, expect, it } from "vitest";
import { storeWith } from "../testing/docFixture";
import { treeNode } from "../testing/treeNodes";
import { newTab, type AnchorRef, type DocState, type ImagesMap } from "../store";
import {
  exportProjectData,
  parseProjectFile,
  ProjectFileFailure,
  remapProject,
  type ProjectFile,
} from "./projectFile";

const ID = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const PICTURE = "data:image/webp;base64,UklG";
const tabRef = (srcId: string, srcPath?: string): AnchorRef => ({
  kind: "tab",
  srcId,
  srcPath,
  title: "Other",
  rev: "r",
  base: "Hi",
});
const blockRef = (srcId: string): AnchorRef => ({
  kind: "block",
  srcId,
  title: "B",
  rev: "1",
  base: "Hi",
});

/** Project P (with sub-folder S in folder F) holding three prompts, a second project Q. */
function projectState(): DocState & { images: ImagesMap } {
  return {
    nodes: [
      treeNode("P", null, "project", { open: true }),
      treeNode("F", "P", "folder"),
      treeNode("S", "F", "folder", { open: false }),
      treeNode("n1", "S", "prompt", { tabId: "t1" }),
      treeNode("n2", "S", "prompt", { tabId: "t2" }),
      treeNode("n3", "P", "prompt", { tabId: "t3" }),
      treeNode("Q", null, "project"),
      treeNode("nq", "Q", "prompt", { tabId: "tq" }),
    ],
    tabs: [
      newTab({
        id: "t1",
        title: "One",
        content: "Hi Hi Hi pic",
        vars: { a: "1" },
        anchors: [
          { id: ID(1), from: 0, to: 2, ref: tabRef("t2", "/old/two.kvdoc") },
          { id: ID(2), from: 3, to: 5, ref: blockRef("b1") },
          { id: ID(3), from: 6, to: 8, ref: blockRef("b9") },
          { id: ID(4), from: 9, to: 12 },
          { id: ID(5), from: 0, to: 1 },
        ],
        nodeId: "n1",
      }),
      newTab({ id: "t2", title: "Two", content: "two", nodeId: "n2", open: false, closedAt: 9 }),
      newTab({ id: "t3", title: "Three", content: "three", nodeId: "n3", path: "/x/three.kvdoc" }),
      newTab({ id: "tq", title: "Q", content: "q", nodeId: "nq" }),
    ],
    activeId: "t3",
    library: [
      { id: "b1", kind: "snippet", title: "B1", content: "Hi", version: 3, projectIds: ["P", "Q"] },
      { id: "b2", kind: "template", title: "B2", content: "T", version: 1, projectIds: ["P"] },
      { id: "b9", kind: "snippet", title: "B9", content: "Hi", version: 1 },
    ],
    libFolders: [],
    images: { t1: { [ID(4)]: PICTURE } },
  };
}

const counter = () => {
  let n = 100;
  return () => ID(n++);
};

describe("a project file", () => {
  it("holds the project's nodes, prompts and its own blocks", () => {
    const file = exportProjectData(projectState(), "P");
    expect(file.name).toBe("P");
    expect(file.nodes.map((n) => [n.id, n.parentId])).toEqual([
      ["P", null],
      ["F", "P"],
      ["S", "F"],
      ["n1", "S"],
      ["n2", "S"],
      ["n3", "P"],
    ]);
    expect(file.nodes[0]).toEqual({
      id: "P",
      parentId: null,
      kind: "project",
      name: "P",
      open: true,
    });
    expect(file.nodes[3]).toEqual({
      id: "n1",
      parentId: "S",
      kind: "prompt",
      name: "",
      tabId: "t1",
    });
    expect(file.docs.map((d) => d.id)).toEqual(["t1", "t2", "t3"]);
    expect(file.docs[0].anchors.map((a) => a.id)).toEqual([ID(1), ID(2), ID(3), ID(4)]);
    expect(file.docs[0].images).toEqual({ [ID(4)]: PICTURE });
    expect(Object.keys(file.docs[2])).toEqual([
      "id",
      "title",
      "content",
      "vars",
      "anchors",
      "images",
    ]);
    expect(file.blocks).toEqual([
      { id: "b1", title: "B1", content: "Hi", kind: "snippet", version: 3 },
      { id: "b2", title: "B2", content: "T", kind: "template", version: 1 },
    ]);
    expect(() => exportProjectData(projectState(), "F")).toThrow("Projekt nicht gefunden");
  });

  it("imported comes back as a second project of the same shape, everything with new ids", () => {
    const state = projectState();
    const text = JSON.stringify(exportProjectData(state, "P"), null, 2);
    const store = storeWith({ ...state, ready: true, starter: false, rev: {} });
    const imported = remapProject(parseProjectFile(text), counter());
    store.getState().importProject(imported);
    const s = store.getState();

    const root = s.nodes.at(-6)!;
    expect(root).toEqual({
      id: imported.rootId,
      parentId: null,
      kind: "project",
      name: "P",
      open: true,
    });
    expect(s.nodes.slice(-6).map((n) => n.kind)).toEqual([
      "project",
      "folder",
      "folder",
      "prompt",
      "prompt",
      "prompt",
    ]);
    const oldIds = new Set(["P", "F", "S", "n1", "n2", "n3", "t1", "t2", "t3", "b1", "b2"]);
    for (const node of s.nodes.slice(-6)) expect(oldIds.has(node.id)).toBe(false);
    const [one, two, three] = s.tabs.slice(-3);
    expect([one.title, two.title, three.title]).toEqual(["One", "Two", "Three"]);
    // Only the first prompt is open, and it is the active tab.
    expect([one.open, two.open, three.open]).toEqual([true, false, false]);
    expect(s.activeId).toBe(one.id);
    expect(three.path).toBeUndefined();
    expect(two.closedAt).toBeUndefined();
    // Links inside the file follow it; a block that stayed behind keeps its old id.
    expect(one.anchors.map((a) => a.ref?.srcId)).toEqual([
      two.id,
      s.library.at(-2)!.id,
      "b9",
      undefined,
    ]);
    expect(one.anchors[0].ref).toEqual({
      kind: "tab",
      srcId: two.id,
      title: "Other",
      rev: "r",
      base: "Hi",
    });
    expect(s.images[one.id]).toEqual({ [ID(4)]: PICTURE });
    // The blocks are limited to the new project only.
    expect(s.library.slice(-2).map((b) => [b.title, b.version, b.projectIds])).toEqual([
      ["B1", 3, [imported.rootId]],
      ["B2", 1, [imported.rootId]],
    ]);
    // A second import gives an independent project.
    const again = remapProject(parseProjectFile(text), counter());
    expect(again.rootId).toBe(imported.rootId); // same counter, same start
    const fresh = remapProject(parseProjectFile(text), () => crypto.randomUUID());
    expect(fresh.rootId).not.toBe(imported.rootId);
  });
});

describe("reading a project file", () => {
  const base = (fields: Partial<Record<keyof ProjectFile, unknown>> = {}) =>
    JSON.stringify({
      format: "kavrin-project",
      version: 1,
      name: "Imported",
      nodes: [
        { id: "P", parentId: null, kind: "project", name: "P" },
        { id: "n1", parentId: "P", kind: "prompt", name: "", tabId: "d1" },
      ],
      docs: [{ id: "d1", title: "Doc", content: "text" }],
      blocks: [],
      ...fields,
    });
  const code = (text: string) => {
    try {
      parseProjectFile(text);
      return "read";
    } catch (error) {
      return error instanceof ProjectFileFailure ? error.code : String(error);
    }
  };

  it.each([
    ["not JSON", "{nodes", "broken"],
    ["deeply nested", "[".repeat(200000), "broken"],
    ["a prompt file", JSON.stringify({ format: "kavrin", version: 1 }), "not-project"],
    ["a list", "[]", "not-project"],
    ["no version", base({ version: undefined }), "too-new"],
    ["version 2", base({ version: 2 }), "too-new"],
    ["version as text", base({ version: "1" }), "too-new"],
    ["no nodes", base({ nodes: "many" }), "broken"],
    [
      "two roots",
      base({
        nodes: [
          { id: "P", parentId: null, kind: "project" },
          { id: "Q", parentId: null, kind: "project" },
        ],
      }),
      "broken",
    ],
    [
      "a folder as the root",
      base({ nodes: [{ id: "F", parentId: null, kind: "folder" }] }),
      "broken",
    ],
    ["a node without parentId as root", base({ nodes: [{ id: "P", kind: "project" }] }), "broken"],
    [
      "the root's kind unknown, dropped before the count",
      base({
        nodes: [
          { id: "X", parentId: null, kind: "drive" },
          { id: "P", parentId: null, kind: "project" },
        ],
      }),
      "read",
    ],
  ])("%s: %s", (_name, text, expected) => expect(code(text)).toBe(expected));

  it("keeps only the nodes that hang from the root: no loop, no orphan, projects at the top", () => {
    const file = parseProjectFile(
      base({
        nodes: [
          { id: "P", parentId: null, kind: "project", name: "P" },
          { id: "a", parentId: "b", kind: "folder", name: "loop a" },
          { id: "b", parentId: "a", kind: "folder", name: "loop b" },
          { id: "self", parentId: "self", kind: "folder" },
          { id: "F", parentId: "P", kind: "folder", name: "F" },
          { id: "F", parentId: "P", kind: "folder", name: "second F" },
          { id: "G", parentId: "gone", kind: "folder" },
          { id: "G1", parentId: "G", kind: "folder" },
          { id: "P2", parentId: "F", kind: "project", name: "nested project" },
          { id: "n1", parentId: "F", kind: "prompt", tabId: "d1" },
          { id: "n2", parentId: "P", kind: "prompt", tabId: "d1" },
          { id: "under", parentId: "n1", kind: "folder" },
          { id: "n3", parentId: "P", kind: "prompt", tabId: "missing" },
          { id: "n4", parentId: "P", kind: "prompt" },
          { id: "n5", parentId: "P", kind: "weird", tabId: "d1" },
          "node",
        ],
      }),
    );
    expect(file.nodes.map((n) => `${n.id}:${n.name}`)).toEqual(["P:P", "F:F", "n1:"]);
    const imported = remapProject(file, counter());
    const ids = new Set(imported.nodes.map((n) => n.id));
    for (const node of imported.nodes)
      expect(node.parentId === null ? node.kind === "project" : ids.has(node.parentId)).toBe(true);
  });

  it("cleans docs and blocks, first of each id winning", () => {
    const file = parseProjectFile(
      base({
        docs: [
          {
            id: "d1",
            title: 5,
            content: "abc",
            vars: { v: "x", w: 1 },
            anchors: [{ id: ID(1), from: 0, to: 9, ref: blockRef("b") }],
          },
          { id: "d1", title: "second", content: "zzz" },
          { id: 7 },
          { id: "d2" },
        ],
        blocks: [
          { id: "b", title: "B", content: "c", kind: "snippet", version: 0 },
          { id: "b", title: "B again", content: "c", kind: "snippet", version: 4 },
          { id: "c", title: "C", content: "c", kind: "template", version: 2.5 },
          { id: "d", title: "D", content: "c", kind: "note", version: 1 },
          { id: "e", title: "E", content: 3, kind: "snippet" },
          { id: "f", title: "F", content: "c", kind: "snippet", version: 7 },
        ],
      }),
    );
    expect(file.docs).toEqual([
      { id: "d1", title: "", content: "abc", vars: { v: "x" }, anchors: [], images: {} },
      { id: "d2", title: "", content: "", vars: {}, anchors: [], images: {} },
    ]);
    expect(file.blocks.map((b) => [b.id, b.title, b.version])).toEqual([
      ["b", "B", 1],
      ["c", "C", 1],
      ["f", "F", 7],
    ]);
    // A doc that no node names comes in as a closed loose prompt.
    const imported = remapProject(file, counter());
    expect(imported.tabs.map((t) => [t.open, t.nodeId !== undefined])).toEqual([
      [true, true],
      [false, false],
    ]);
  });

  it.each([
    ["the file's name", { name: "Named" }, "Named"],
    ["the root's name when the file's is blank", { name: "  " }, "P"],
    [
      "Projekt when both are blank",
      { name: 3, nodes: [{ id: "P", parentId: null, kind: "project" }] },
      "Projekt",
    ],
  ])("its name is %s", (_name, fields, name) =>
    expect(parseProjectFile(base(fields)).name).toBe(name),
  );

  it("never lets a key of the file reach a prototype", () => {
    const text =
      '{"format":"kavrin-project","version":1,"nodes":[{"id":"P","parentId":null,"kind":"project"},' +
      '{"id":"n","parentId":"P","kind":"prompt","tabId":"__proto__"}],' +
      '"docs":[{"id":"__proto__","content":"x","vars":{"__proto__":"y"},"images":{"__proto__":"data:image/png;base64,A"}}]}';
    const imported = remapProject(parseProjectFile(text), counter());
    expect(imported.tabs).toHaveLength(1);
    expect(imported.tabs[0].vars).toEqual(JSON.parse('{"__proto__":"y"}'));
    expect(Object.getPrototypeOf(imported.tabs[0].vars)).toBe(Object.prototype);
    expect(imported.images).toEqual({});
    expect(({} as Record<string, unknown>).y).toBeUndefined();
  });
});
