import { describe, expect, it } from "vitest";
import { docFixture as fixture, item, storeWith } from "../../testing/docFixture";
import { treeNode } from "../../testing/treeNodes";

describe("applySync", () => {
  it("keeps local view state, brings new docs in closed, drops unsynced filed tabs", () => {
    const fields = fixture();
    fields.images.t1 = { z: "data:image/png;base64,C" };
    fields.activeId = "t1";
    const store = storeWith(fields);
    const same = fields.tabs[0];
    store.getState().applySync({
      nodes: [
        treeNode("P", null, "project"),
        treeNode("F", "P", "folder"),
        treeNode("n1", "F", "prompt", { tabId: "t1" }),
        treeNode("n5", "P", "prompt", { tabId: "t5" }),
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
