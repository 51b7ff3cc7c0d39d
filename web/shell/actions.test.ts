import { describe, expect, it } from "vitest";
import { createDocStore, type Tab } from "../store";
import { tab as docTab } from "../testing/docFixture";
import { reopenClosedTab } from "./actions";

describe("reopenClosedTab", () => {
  const tab = (id: string, extra: Partial<Tab>) => docTab(id, { content: id, ...extra });
  it.each([
    ["no closed tab: nothing", [tab("a", {})], "a"],
    ["closed without a time: nothing", [tab("a", {}), tab("b", { open: false, closedAt: 0 })], "a"],
    [
      "the largest closing time",
      [
        tab("a", {}),
        tab("b", { open: false, closedAt: 5 }),
        tab("c", { open: false, closedAt: 9 }),
      ],
      "c",
    ],
    [
      "a tie: the first in store order",
      [
        tab("a", {}),
        tab("b", { open: false, closedAt: 9 }),
        tab("c", { open: false, closedAt: 9 }),
      ],
      "b",
    ],
  ])("%s", (_name, tabs, active) => {
    const docs = createDocStore(async () => {});
    docs.setState({ ready: true, tabs, activeId: "a" });
    reopenClosedTab(docs);
    const s = docs.getState();
    expect(s.activeId).toBe(active);
    expect(s.tabs.find((t) => t.id === active)?.open).not.toBe(false);
  });
});
