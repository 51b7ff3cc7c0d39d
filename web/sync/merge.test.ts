import { describe, expect, it } from "vitest";
import type { LibFolder, LibraryItem, TreeNode } from "../store/records";
import { canonicalJson } from "./canonical";
import { emptySyncData, mergeById, mergeSyncData, type SyncData, type SyncDoc } from "./merge";

const item = (id: string, content = id, extra: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  kind: "snippet",
  title: `T${id}`,
  content,
  version: 1,
  ...extra,
});
const project = (id: string): TreeNode => ({ id, parentId: null, kind: "project", name: id });
const folder = (id: string, parentId: string): TreeNode => ({
  id,
  parentId,
  kind: "folder",
  name: id,
});
const promptNode = (id: string, parentId: string, tabId: string): TreeNode => ({
  id,
  parentId,
  kind: "prompt",
  name: "",
  tabId,
});
const doc = (id: string, nodeId: string, content = id, extra: Partial<SyncDoc> = {}): SyncDoc => ({
  id,
  nodeId,
  title: `D${id}`,
  content,
  vars: {},
  anchors: [],
  ...extra,
  images: {},
});
const libFolder = (id: string): LibFolder => ({ id, name: id });
const data = (fields: Partial<SyncData>): SyncData => ({ ...emptySyncData(), ...fields });

/** A project P with one prompt (node n1, doc d1) and a block. */
const tree = (content = "c", parent = "P") =>
  data({
    nodes: [project("P"), project("Q"), promptNode("n1", parent, "d1")],
    docs: [doc("d1", "n1", content)],
  });

let counter = 0;
const ids = () => {
  counter = 0;
  return () => `new${++counter}`;
};

describe("mergeById", () => {
  const r = (id: string, v = 0) => ({ id, v });
  const cases: {
    name: string;
    base: { id: string; v: number }[];
    local: { id: string; v: number }[];
    remote: { id: string; v: number }[];
    want: { id: string; v: number }[];
    conflicts?: number;
  }[] = [
    { name: "nothing changed", base: [r("a")], local: [r("a")], remote: [r("a")], want: [r("a")] },
    {
      name: "changed here only",
      base: [r("a")],
      local: [r("a", 1)],
      remote: [r("a")],
      want: [r("a", 1)],
    },
    {
      name: "changed remotely only",
      base: [r("a")],
      local: [r("a")],
      remote: [r("a", 2)],
      want: [r("a", 2)],
    },
    {
      name: "both changed alike",
      base: [r("a")],
      local: [r("a", 3)],
      remote: [r("a", 3)],
      want: [r("a", 3)],
    },
    {
      name: "both changed differently: local kept, conflict recorded",
      base: [r("a")],
      local: [r("a", 1)],
      remote: [r("a", 2)],
      want: [r("a", 1)],
      conflicts: 1,
    },
    {
      name: "deleted here, unchanged there",
      base: [r("a")],
      local: [],
      remote: [r("a")],
      want: [],
    },
    {
      name: "deleted there, unchanged here",
      base: [r("a")],
      local: [r("a")],
      remote: [],
      want: [],
    },
    {
      name: "deleted here, changed there: comes back",
      base: [r("a")],
      local: [],
      remote: [r("a", 2)],
      want: [r("a", 2)],
    },
    {
      name: "changed here, deleted there: stays",
      base: [r("a")],
      local: [r("a", 1)],
      remote: [],
      want: [r("a", 1)],
    },
    {
      name: "added on both sides",
      base: [],
      local: [r("l")],
      remote: [r("x")],
      want: [r("l"), r("x")],
    },
    {
      name: "remote reordered, local added: remote's order leads",
      base: [r("a"), r("b"), r("c")],
      local: [r("a"), r("b"), r("c"), r("d")],
      remote: [r("c"), r("a"), r("b")],
      want: [r("c"), r("a"), r("b"), r("d")],
    },
    {
      name: "both reordered: local's order leads",
      base: [r("a"), r("b"), r("c")],
      local: [r("b"), r("a"), r("c")],
      remote: [r("c"), r("a"), r("b")],
      want: [r("b"), r("a"), r("c")],
    },
    {
      name: "an id twice: the later record counts",
      base: [r("a")],
      local: [r("a"), r("a", 5)],
      remote: [r("a")],
      want: [r("a", 5)],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const { items, conflicts } = mergeById(c.base, c.local, c.remote);
      expect(items).toEqual(c.want);
      expect(conflicts.length).toBe(c.conflicts ?? 0);
    });
  }

  it("a record that only key order distinguishes counts as unchanged", () => {
    const { items, conflicts } = mergeById(
      [{ id: "a", x: { p: 1, q: 2 } }],
      [{ id: "a", x: { q: 2, p: 1 } }],
      [{ x: { p: 1, q: 3 }, id: "a" }],
    );
    expect(items).toEqual([{ id: "a", x: { p: 1, q: 3 } }]);
    expect(conflicts).toEqual([]);
  });
});

describe("canonicalJson", () => {
  it("sorts keys at every depth by code unit and leaves out undefined", () => {
    expect(
      canonicalJson({ b: [{ z: 1, a: undefined, y: null }], a: "x", B: 1, "10": 0, "9": 0 }),
    ).toBe('{"10":0,"9":0,"B":1,"a":"x","b":[{"y":null,"z":1}]}');
  });
});

describe("mergeSyncData", () => {
  it("returns local when all three agree", () => {
    const local = data({ ...tree(), library: [item("a")], folders: [libFolder("f")] });
    const { merged, conflicts } = mergeSyncData(local, local, structuredClone(local), ids());
    expect(merged).toEqual(local);
    expect(conflicts).toBe(0);
  });

  it("keeps this device's block and adds the file's as a marked copy at the end", () => {
    const base = data({ library: [item("a"), item("b")] });
    const local = data({ library: [item("a", "mine"), item("b")] });
    const remote = data({ library: [item("a", "theirs"), item("b")] });
    const { merged, conflicts } = mergeSyncData(base, local, remote, ids(), "conflict");
    expect(merged.library).toEqual([
      item("a", "mine"),
      item("b"),
      item("new1", "theirs", { title: "Ta (conflict)" }),
    ]);
    expect(conflicts).toBe(1);
  });

  it("adds the file's version of a prompt as a new prompt beside this device's", () => {
    const base = tree("c");
    const local = tree("mine");
    local.docs[0].autoTitle = true;
    const remote = tree("theirs");
    remote.docs[0].autoTitle = true;
    const { merged, conflicts } = mergeSyncData(base, local, remote, ids());
    expect(merged.docs.map((d) => [d.id, d.nodeId, d.title, d.content, d.autoTitle])).toEqual([
      ["d1", "n1", "Dd1", "mine", true],
      ["new1", "new2", "Dd1 (Konflikt)", "theirs", undefined],
    ]);
    expect("autoTitle" in merged.docs[1]).toBe(false);
    expect(merged.nodes.at(-1)).toEqual(promptNode("new2", "P", "new1"));
    expect(conflicts).toBe(1);
  });

  it("makes no copy of a prompt whose node is gone, and restores the node", () => {
    const base = tree("c");
    const local = tree("mine");
    const remote = tree("theirs");
    remote.nodes = remote.nodes.filter((n) => n.id !== "n1");
    const { merged, conflicts } = mergeSyncData(base, local, remote, ids());
    expect(conflicts).toBe(0);
    expect(merged.docs.map((d) => d.content)).toEqual(["mine"]);
    expect(merged.nodes.map((n) => n.id)).toEqual(["P", "Q", "n1"]);
  });

  it("lets the local record of a tree node or folder win silently", () => {
    const base = data({ nodes: [project("P")], folders: [libFolder("f")] });
    const local = data({
      nodes: [{ ...project("P"), name: "mine" }],
      folders: [{ id: "f", name: "mine" }],
    });
    const remote = data({
      nodes: [{ ...project("P"), name: "theirs" }],
      folders: [{ id: "f", name: "theirs" }],
    });
    const { merged, conflicts } = mergeSyncData(base, local, remote, ids());
    expect(merged.nodes[0].name).toBe("mine");
    expect(merged.folders[0].name).toBe("mine");
    expect(conflicts).toBe(0);
  });

  it("moves on both sides: each side's move of a different node is kept", () => {
    const base = data({
      nodes: [project("P"), project("Q"), folder("F", "P"), folder("G", "P")],
    });
    const local = structuredClone(base);
    local.nodes[2] = folder("F", "Q");
    const remote = structuredClone(base);
    remote.nodes[3] = folder("G", "Q");
    const { merged } = mergeSyncData(base, local, remote, ids());
    expect(merged.nodes).toEqual([project("P"), project("Q"), folder("F", "Q"), folder("G", "Q")]);
  });

  it("breaks a parent cycle that two concurrent moves create", () => {
    // Here A moves under B; in the file B moves under A.
    const base = data({
      nodes: [project("P"), folder("A", "P"), folder("B", "P"), promptNode("n", "A", "d")],
      docs: [doc("d", "n")],
    });
    const local = structuredClone(base);
    local.nodes[1] = folder("A", "B");
    const remote = structuredClone(base);
    remote.nodes[2] = folder("B", "A");
    const { merged } = mergeSyncData(base, local, remote, ids());
    const parent = new Map(merged.nodes.map((n) => [n.id, n.parentId]));
    // This device's move stands; the file's move of B is undone.
    expect(parent.get("A")).toBe("B");
    expect(parent.get("B")).toBe("P");
    expect(merged.nodes.map((n) => n.id).sort()).toEqual(["A", "B", "P", "n"]);
    expect(merged.docs.map((d) => d.id)).toEqual(["d"]);
    expect(rootReachable(merged.nodes)).toBe(true);
  });

  it("breaks a cycle made of nodes restored from either side", () => {
    // The file deleted X and moved Y under it... while here X moved under Y.
    const base = data({ nodes: [project("P"), folder("X", "P"), folder("Y", "P")] });
    const local = data({ nodes: [project("P"), folder("X", "Y"), folder("Y", "P")] });
    const remote = data({ nodes: [project("P"), folder("Y", "X")] });
    const { merged } = mergeSyncData(base, local, remote, ids());
    expect(rootReachable(merged.nodes)).toBe(true);
    expect(merged.nodes.map((n) => n.id).sort()).toEqual(["P", "X", "Y"]);
  });

  it("a cycle with no usable earlier parent ends at a root", () => {
    const nodes = [folder("A", "B"), folder("B", "A")];
    const { merged } = mergeSyncData(emptySyncData(), data({ nodes }), data({ nodes }), ids());
    expect(rootReachable(merged.nodes)).toBe(true);
    expect(merged.nodes.map((n) => n.id)).toEqual(["A", "B"]);
  });

  it("drops a deleted folder and the library's references to it", () => {
    const base = data({ library: [item("a", "a", { folderId: "f" })], folders: [libFolder("f")] });
    const local = structuredClone(base);
    const remote = data({ library: [item("a", "a", { folderId: "f" })] });
    const { merged } = mergeSyncData(base, local, remote, ids());
    expect(merged.folders).toEqual([]);
    expect(merged.library).toEqual([item("a")]);
  });

  it("restores missing parents and drops what has no parent anywhere", () => {
    const base = data({
      nodes: [project("P"), folder("F", "P"), promptNode("n1", "F", "d1")],
      docs: [doc("d1", "n1")],
    });
    // The file moved the prompt to a new folder G; this device deleted F and its prompt.
    const local = data({ nodes: [project("P")] });
    const remote = data({
      nodes: [project("P"), folder("F", "P"), folder("G", "F"), promptNode("n1", "G", "d1")],
      docs: [doc("d1", "n1", "moved")],
    });
    const { merged } = mergeSyncData(base, local, remote, ids());
    expect(merged.nodes.map((n) => n.id)).toEqual(["P", "G", "n1", "F"]);
    expect(merged.docs.map((d) => d.content)).toEqual(["moved"]);

    const orphan = data({
      nodes: [folder("G", "gone"), promptNode("n2", "G", "d2")],
      docs: [doc("d2", "n2")],
    });
    const dropped = mergeSyncData(emptySyncData(), orphan, orphan, ids()).merged;
    expect(dropped.nodes).toEqual([]);
    expect(dropped.docs).toEqual([]);
  });

  it("keeps prompt nodes only with their doc and docs only with their node", () => {
    const local = data({
      nodes: [project("P"), promptNode("n1", "P", "missing"), promptNode("n2", "P", "d2")],
      docs: [doc("d2", "n2"), doc("d3", "nowhere")],
    });
    const { merged } = mergeSyncData(local, local, local, ids());
    expect(merged.nodes.map((n) => n.id)).toEqual(["P", "n2"]);
    expect(merged.docs.map((d) => d.id)).toEqual(["d2"]);
  });

  it("cleans the library against the merged projects and folders", () => {
    const local = data({
      nodes: [project("P")],
      library: [
        item("a", "a", { projectIds: ["P", "gone"], folderId: "nope" }),
        { id: 5 } as unknown as LibraryItem,
        { kind: "snippet" } as unknown as LibraryItem,
      ],
    });
    const { merged } = mergeSyncData(emptySyncData(), local, local, ids());
    expect(merged.library).toEqual([item("a", "a", { projectIds: ["P"] })]);
  });

  it("merges a base without folders as if it had none", () => {
    const base = { library: [], nodes: [], docs: [] } as unknown as SyncData;
    const local = data({ folders: [libFolder("f")] });
    const { merged } = mergeSyncData(base, local, data({}), ids());
    expect(merged.folders).toEqual([libFolder("f")]);
  });

  it("ignores records without a text id from the file", () => {
    const remote = data({
      nodes: [project("P"), null, { name: "x" }] as unknown as TreeNode[],
      docs: [{ id: "d", title: "no node" }] as unknown as SyncDoc[],
    });
    const { merged } = mergeSyncData(emptySyncData(), data({}), remote, ids());
    expect(merged.nodes).toEqual([project("P")]);
    expect(merged.docs).toEqual([]);
  });
});

/** True when every node's chain of parents ends at a root. */
function rootReachable(nodes: TreeNode[]): boolean {
  const parent = new Map(nodes.map((n) => [n.id, n.parentId]));
  return nodes.every((n) => {
    const seen = new Set<string>();
    for (let id: string | null | undefined = n.id; id != null; id = parent.get(id)) {
      if (seen.has(id)) return false;
      seen.add(id);
    }
    return true;
  });
}
