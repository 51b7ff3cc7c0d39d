import { describe, expect, it, vi } from "vitest";
import {
  blockUsage,
  descendants,
  dropTarget,
  flattenTree,
  moveNodeIn,
  newTab,
  nodePath,
  perTabKey,
  projectOf,
  refState,
  tabHeadsKey,
} from "./queries";
import type { Anchor, Tab, TreeNode } from "./records";
import { treeNode as n } from "../testing/treeNodes";

// P1 ─ F1 ─ p1, p2 ; P1 ─ p3 ; P2 ─ p4 ; root folder R ─ r1
const tree: TreeNode[] = [
  n("P1", null, "project"),
  n("F1", "P1", "folder"),
  n("p1", "F1", "prompt", { tabId: "t1" }),
  n("p2", "F1", "prompt", { tabId: "t2" }),
  n("p3", "P1", "prompt", { tabId: "t3" }),
  n("P2", null, "project"),
  n("p4", "P2", "prompt", { tabId: "t4" }),
  n("R", null, "folder"),
  n("r1", "R", "prompt", { tabId: "gone" }),
];

describe("dropTarget", () => {
  it.each([
    [
      "a prompt over a project at 0.1 goes into it",
      "p1",
      "P2",
      0.1,
      { parentId: "P2", beforeId: null, hint: "into" },
    ],
    [
      "a prompt over a folder at 0.2 goes before it",
      "p4",
      "F1",
      0.2,
      { parentId: "P1", beforeId: "F1", hint: "before" },
    ],
    [
      "a prompt over a folder at 0.5 goes into it",
      "p4",
      "F1",
      0.5,
      { parentId: "F1", beforeId: null, hint: "into" },
    ],
    [
      "a prompt over a folder at 0.8 goes after it",
      "p4",
      "F1",
      0.8,
      { parentId: "P1", beforeId: "p3", hint: "after" },
    ],
    [
      "a prompt over a prompt at 0.49 goes before it",
      "p4",
      "p1",
      0.49,
      { parentId: "F1", beforeId: "p1", hint: "before" },
    ],
    [
      "a prompt over a prompt at 0.5 goes after it",
      "p4",
      "p1",
      0.5,
      { parentId: "F1", beforeId: "p2", hint: "after" },
    ],
    [
      "a project over a prompt of another project at 0.2",
      "P2",
      "p1",
      0.2,
      { parentId: null, beforeId: "P1", hint: "before", targetId: "P1" },
    ],
    [
      "a project over a prompt of another project at 0.7",
      "P2",
      "p1",
      0.7,
      { parentId: null, beforeId: "R", hint: "after", targetId: "P1" },
    ],
    ["the last child into its own folder", "p2", "F1", 0.5, null],
    ["a node onto itself", "F1", "F1", 0.5, null],
    ["a folder onto its own child", "F1", "p1", 0.5, null],
    ["a project onto its own prompt", "P1", "p3", 0.5, null],
    ["an unknown node", "zz", "p1", 0.5, null],
  ])("%s", (_name, dragged, target, ratio, expected) => {
    const result = dropTarget(tree, dragged, target, ratio);
    if (expected === null) expect(result).toBeNull();
    else expect(result).toMatchObject(expected);
  });
});

describe("tree walks", () => {
  const loop: TreeNode[] = [n("a", "b", "folder"), n("b", "a", "folder"), n("c", null, "project")];

  it("stop on loops", () => {
    expect(projectOf(loop, "a")).toBeNull();
    expect(nodePath(loop, [], "a")).toHaveLength(200);
    expect([...descendants(loop, "a")]).toEqual(["b"]);
    expect(flattenTree(loop).map((r) => r.node.id)).toEqual(["c"]);
  });

  it("projectOf, nodePath", () => {
    const tabs = [{ id: "t1", title: "One" }] as Tab[];
    expect(projectOf(tree, "p1")).toBe("P1");
    expect(projectOf(tree, "r1")).toBeNull();
    expect(nodePath(tree, tabs, "p1")).toEqual(["P1", "F1", "One"]);
    expect(nodePath(tree, tabs, "p2")).toEqual(["P1", "F1", "?"]);
  });

  it("flattenTree descends only into expanded containers", () => {
    const closed = tree.map((x) => (x.id === "F1" ? { ...x, open: false } : x));
    expect(flattenTree(closed).map((r) => `${r.node.id}:${r.depth}`)).toEqual([
      "P1:0",
      "F1:1",
      "p3:1",
      "P2:0",
      "p4:1",
      "R:0",
      "r1:1",
    ]);
  });

  it.each([
    ["a project below its own prompt", "P1", "p1"],
    ["a project into another project", "P2", "P1"],
    ["a folder below itself", "F1", "F1"],
    ["a folder into its own child", "F1", "p1"],
    ["a folder to the top level", "F1", null],
    ["a prompt to the top level", "p4", null],
    ["a folder into a prompt", "F1", "p4"],
    ["a prompt into a missing parent", "p4", "zz"],
    ["an unknown node", "zz", null],
  ])("moveNodeIn refuses %s and keeps the list", (_name, id, parentId) => {
    expect(moveNodeIn(tree, id, parentId, null)).toBe(tree);
  });

  it("moveNodeIn moves within the rules", () => {
    expect(moveNodeIn(tree, "P2", null, "P1").map((x) => x.id)[0]).toBe("P2");
    expect(moveNodeIn(tree, "F1", "P2", null).find((x) => x.id === "F1")?.parentId).toBe("P2");
    const moved = moveNodeIn(tree, "p4", "F1", "p2");
    expect(moved.map((x) => x.id).slice(0, 5)).toEqual(["P1", "F1", "p1", "p4", "p2"]);
    expect(moved[0]).toBe(tree[0]);
  });
});

describe("links", () => {
  const ref = (rev: string, ignored?: string): Anchor => ({
    id: rev,
    from: 0,
    to: 1,
    ref: { kind: "block", srcId: "b", title: "", rev, base: "", ...(ignored ? { ignored } : {}) },
  });

  it("refState prefers current over ignored", () => {
    expect(refState(ref("2", "2").ref!, "2")).toBe("current");
    expect(refState(ref("1", "2").ref!, "2")).toBe("ignored");
    expect(refState(ref("1").ref!, "2")).toBe("outdated");
  });

  it("blockUsage takes the worst state and the lowest rev, outdated first", () => {
    const tabs = [
      { id: "a", title: "A", content: "", vars: {}, anchors: [ref("5"), ref("3", "5")] },
      { id: "b", title: "B", content: "", vars: {}, anchors: [ref("3"), ref("5")] },
      { id: "c", title: "C", content: "", vars: {}, anchors: [] },
    ] as Tab[];
    expect(blockUsage(tabs, "b", 5)).toEqual([
      { id: "b", title: "B", rev: "3", state: "outdated" },
      { id: "a", title: "A", rev: "3", state: "ignored" },
    ]);
  });
});

describe("keys over the tabs", () => {
  it("a keystroke computes one tab's part, a list seen before none", () => {
    const part = vi.fn((tab: Tab) => `${tab.id}:${tab.title};`);
    const key = perTabKey(part);
    const tabs = Array.from({ length: 100 }, (_, k) => newTab({ id: `t${k}`, title: `T${k}` }));
    expect(key(tabs)).toBe(tabs.map((t) => `${t.id}:${t.title};`).join(""));
    expect(part).toHaveBeenCalledTimes(100);
    const typed = tabs.map((t, k) => (k === 40 ? { ...t, content: "typed" } : t));
    part.mockClear();
    expect(key(typed)).toBe(key(tabs));
    expect(part).toHaveBeenCalledTimes(1);
    part.mockClear();
    key(typed);
    key(tabs);
    expect(part).not.toHaveBeenCalled();
  });

  it("the tabs' heads change with a title or blankness, not with more text", () => {
    const tab = newTab({ id: "t", title: "One", content: "a" });
    const key = tabHeadsKey([tab]);
    expect(tabHeadsKey([{ ...tab, content: "ab" }])).toBe(key);
    expect(tabHeadsKey([{ ...tab, content: " " }])).not.toBe(key);
    expect(tabHeadsKey([{ ...tab, title: "Two" }])).not.toBe(key);
  });
});
