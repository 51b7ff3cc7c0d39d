import { describe, expect, it } from "vitest";
import { docFixture as fixture, item, storeWith } from "../../testing/docFixture";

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
    ["a project named twice and an unknown id: each project once", ["P", "P", "zz"], ["P"]],
    ["no project: the limit goes", [], undefined],
  ])("setLibProjects with %s", (_label, ids, expected) => {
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
