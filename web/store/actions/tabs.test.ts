import { describe, expect, it } from "vitest";
import { translate } from "../../i18n/translate";
import type { Anchor } from "../records";
import { docFixture as fixture, storeWith, tab } from "../../testing/docFixture";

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

  it("openDoc reopens a closed tab, keeping closedAt", () => {
    const store = storeWith();
    store.getState().openDoc("t3");
    const s = store.getState();
    expect(s.activeId).toBe("t3");
    expect(s.tabs[2]).toMatchObject({ open: true, closedAt: 5 });
  });
});
