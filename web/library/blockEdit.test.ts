import { describe, expect, it } from "vitest";
import { docFixture, item, storeWith } from "../testing/docFixture";
import type { HistoryEntry } from "../store";
import { saveBlockEdit } from "./blockEdit";

const storeOf = (...library: ReturnType<typeof item>[]) => storeWith({ ...docFixture(), library });
const stored = (store: ReturnType<typeof storeWith>) => store.getState().library[0];

describe("saving a block", () => {
  it("a changed text makes the next version and keeps the old one in the history", () => {
    const opened = item("b", { title: "Alt", content: "eins", version: 3 });
    const store = storeOf(opened);
    saveBlockEdit(opened, "Neu", "zwei", store);
    expect(stored(store)).toMatchObject({ title: "Neu", content: "zwei", version: 4 });
    expect(stored(store).history).toEqual([
      { v: 3, title: "Alt", content: "eins", at: expect.any(Number) },
    ]);
  });

  it("a new name alone keeps the version and adds no entry; no change stores nothing", () => {
    const opened = item("b", { content: "eins", version: 3 });
    const store = storeOf(opened);
    const before = store.getState();
    saveBlockEdit(opened, opened.title, "eins", store);
    expect(store.getState()).toBe(before);
    saveBlockEdit(opened, "Neu", "eins", store);
    expect(stored(store)).toMatchObject({ title: "Neu", version: 3 });
    expect(stored(store).history).toBeUndefined();
  });

  it("keeps the last 100 versions", () => {
    const history: HistoryEntry[] = Array.from({ length: 100 }, (_, i) => ({
      v: 100 - i,
      title: "b",
      content: `v${100 - i}`,
      at: i,
    }));
    const opened = item("b", { content: "v101", version: 101, history });
    const store = storeOf(opened);
    saveBlockEdit(opened, "b", "v102", store);
    const next = stored(store);
    expect(next.version).toBe(102);
    expect(next.history).toHaveLength(100);
    expect(next.history![0]).toMatchObject({ v: 101, content: "v101" });
    expect(next.history![99]).toMatchObject({ v: 2 });
  });

  it("a restored old text becomes a new version above the current one", () => {
    const history: HistoryEntry[] = [
      { v: 2, title: "b", content: "zwei", at: 2 },
      { v: 1, title: "b", content: "eins", at: 1 },
    ];
    const opened = item("b", { content: "drei", version: 3, history });
    const store = storeOf(opened);
    saveBlockEdit(opened, "b", "zwei", store);
    expect(stored(store)).toMatchObject({ content: "zwei", version: 4 });
    expect(stored(store).history!.map((h) => [h.v, h.content])).toEqual([
      [3, "drei"],
      [2, "zwei"],
      [1, "eins"],
    ]);
  });

  it("counts from the stored item when a sync changed it while the dialog was open", () => {
    const opened = item("b", { title: "b", content: "eins", version: 3 });
    const store = storeOf(opened);
    store.getState().updateLib("b", { content: "von der Sync", version: 5 });
    // Only the name changed in the dialog: the synced text stays.
    saveBlockEdit(opened, "Neu", "eins", store);
    expect(stored(store)).toMatchObject({ title: "Neu", content: "von der Sync", version: 5 });
    // A changed text goes on from the stored version, and the synced text is in the history.
    saveBlockEdit(opened, "Neu", "meins", store);
    expect(stored(store)).toMatchObject({ content: "meins", version: 6 });
    expect(stored(store).history![0]).toMatchObject({ v: 5, content: "von der Sync" });
    expect(stored(store).history).toHaveLength(2);
  });

  it("an item deleted meanwhile stays deleted", () => {
    const opened = item("b");
    const store = storeOf(opened);
    store.setState({ library: [] });
    saveBlockEdit(opened, "Neu", "x", store);
    expect(store.getState().library).toEqual([]);
  });
});
