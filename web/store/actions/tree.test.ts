import { describe, expect, it } from "vitest";
import { docFixture as fixture, storeWith } from "../../testing/docFixture";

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
