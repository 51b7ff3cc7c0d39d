import { describe, expect, it } from "vitest";
import { newTab } from "../store";
import { treeNode } from "../testing/treeNodes";
import {
  deleteQuestion,
  explorerList,
  filedTabsKey,
  filedTabsOf,
  filingTargets,
  looseTabs,
  rowLabel,
  summaryLine,
} from "./treeView";

const nodes = [
  treeNode("P", null, "project"),
  treeNode("F", "P", "folder", { open: false }),
  treeNode("S", "F", "folder"),
  treeNode("n1", "S", "prompt", { tabId: "t1" }),
  treeNode("n2", "S", "prompt", { tabId: "t2" }),
  treeNode("E", null, "project"),
  treeNode("n3", "E", "prompt", { tabId: "gone" }),
];
const t = (key: string, vars: Record<string, string | number> = {}) =>
  `${key}${Object.keys(vars).length ? JSON.stringify(vars) : ""}`;

describe("the tree's view", () => {
  it("labels prompts by their tab, and a missing tab as ?", () => {
    const filed = filedTabsOf(
      filedTabsKey([newTab({ id: "t1", title: "One", nodeId: "n1" }), newTab({ id: "x" })]),
    );
    expect([...filed.keys()]).toEqual(["t1"]);
    expect(rowLabel(nodes[3], filed)).toBe("One");
    expect(rowLabel(nodes[6], filed)).toBe("?");
    expect(rowLabel(nodes[0], filed)).toBe("P");
  });

  it("changes its key only with what it shows, not with a prompt's text", () => {
    const tab = newTab({ id: "t1", title: "One", nodeId: "n1", content: "a" });
    expect(filedTabsKey([{ ...tab, content: "ab" }])).toBe(filedTabsKey([tab]));
    expect(filedTabsKey([{ ...tab, open: false }])).not.toBe(filedTabsKey([tab]));
  });

  it.each([
    [
      "a folder with two prompts in a sub-folder",
      "F",
      "tree.whatFolder",
      'tree.deleteContainsMany{"n":2}',
    ],
    ["an empty project", "E2", "tree.whatProject", "tree.deleteEmpty"],
    ["a project with one prompt", "E", "tree.whatProject", "tree.deleteContainsOne"],
    ["a prompt", "n1", "tree.whatPrompt", "tree.deleteContent"],
  ])("asks before deleting %s", (_name, id, what, detail) => {
    const all = [...nodes, treeNode("E2", null, "project")];
    const node = all.find((n) => n.id === id)!;
    const name = node.kind === "prompt" ? "Label" : node.name;
    expect(deleteQuestion(node, all, "Label", t)).toBe(
      `tree.deleteAsk${JSON.stringify({ what: `${what}${JSON.stringify({ name })}`, detail })}`,
    );
  });

  it("offers every project and folder for filing, collapsed ones too", () => {
    expect(filingTargets(nodes).map((x) => `${x.node.id}:${x.depth}`)).toEqual([
      "P:0",
      "F:1",
      "S:2",
      "E:0",
    ]);
  });
});

describe("the loose prompts", () => {
  const tabs = [
    newTab({ id: "a", title: "Alpha", content: "first" }),
    newTab({ id: "blank", content: "  \n " }),
    newTab({ id: "filed", content: "x", nodeId: "n1" }),
    newTab({ id: "old", title: "Old", content: "x", open: false, closedAt: 5 }),
    newTab({ id: "new", title: "New", content: "x", open: false, closedAt: 9 }),
    newTab({ id: "never", title: "Never", content: "needle inside", open: false }),
    newTab({ id: "pic", content: "", anchors: [{ id: "i", from: 0, to: 1 }] }),
  ];

  it("lists the open ones first, then the closed ones latest first; blank unlinked tabs not at all", () => {
    expect(explorerList(looseTabs(tabs), "").map((x) => x.id)).toEqual([
      "a",
      "pic",
      "new",
      "old",
      "never",
    ]);
  });

  it("finds by title or by text", () => {
    expect(explorerList(looseTabs(tabs), "  NEEDLE ").map((x) => x.id)).toEqual(["never"]);
    expect(explorerList(looseTabs(tabs), "alp").map((x) => x.id)).toEqual(["a"]);
  });

  it.each([
    ["\n\n  first line  \nsecond", "first line"],
    ["", "–"],
    [" \n\t", "–"],
    ["x".repeat(100), "x".repeat(90)],
    [`  abc${" ".repeat(200)}`, "abc"],
    [`abc${" ".repeat(200)}d`, `abc${" ".repeat(87)}`],
  ])("summary of %j", (content, line) => expect(summaryLine(content)).toBe(line));
});
