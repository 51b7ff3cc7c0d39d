import { describe, expect, it } from "vitest";
import { emptyDocFields } from "../store/docFields";
import type { Tab } from "../store/records";
import { syncSnapshot } from "./snapshot";

describe("syncSnapshot", () => {
  it("takes filed prompts, the tree, the library and its folders, without open flags", () => {
    const tabs: Tab[] = [
      { id: "loose", title: "L", content: "l", vars: {}, anchors: [], open: true },
      {
        id: "t1",
        title: "A",
        content: "a",
        vars: { x: "1" },
        anchors: [],
        nodeId: "n1",
        open: true,
        closedAt: 5,
        autoTitle: true,
        path: "/p.md",
      },
      {
        id: "t2",
        title: "B",
        content: "b",
        vars: {},
        anchors: [],
        nodeId: "n2",
        autoTitle: false,
      },
    ];
    const state = {
      ...emptyDocFields(),
      tabs,
      nodes: [
        { id: "P", parentId: null, kind: "project" as const, name: "P", open: false },
        { id: "n1", parentId: "P", kind: "prompt" as const, name: "", tabId: "t1" },
        { id: "n2", parentId: "P", kind: "prompt" as const, name: "", tabId: "t2" },
      ],
      library: [
        { id: "a", kind: "snippet" as const, title: "T", content: "c", version: 3, extra: 1 },
      ],
      libFolders: [{ id: "f", name: "F", open: true }],
      images: { t1: { a1: "data:image/png;base64,AA" }, loose: { a2: "data:image/png;base64,BB" } },
    };
    const snapshot = syncSnapshot(state);
    expect(Object.keys(snapshot)).toEqual(["library", "folders", "nodes", "docs"]);
    expect(snapshot.docs).toEqual([
      {
        id: "t1",
        nodeId: "n1",
        title: "A",
        content: "a",
        vars: { x: "1" },
        anchors: [],
        autoTitle: true,
        images: { a1: "data:image/png;base64,AA" },
      },
      { id: "t2", nodeId: "n2", title: "B", content: "b", vars: {}, anchors: [], images: {} },
    ]);
    expect(Object.keys(snapshot.docs[1])).not.toContain("autoTitle");
    expect(snapshot.nodes[0]).toEqual({ id: "P", parentId: null, kind: "project", name: "P" });
    expect(snapshot.folders).toEqual([{ id: "f", name: "F" }]);
    expect(snapshot.library).toEqual(state.library);
    expect(snapshot.library[0]).not.toBe(state.library[0]);
  });
});
