import { describe, expect, it } from "vitest";
import type { Anchor } from "../records";
import { docFixture as fixture, link, storeWith, tab } from "../../testing/docFixture";

describe("linked ranges", () => {
  it("replaceAnchorText moves later anchors by the difference", () => {
    const anchors: Anchor[] = [
      { id: "early", from: 0, to: 2 },
      link("target", "b1", "1", 3, 6),
      { id: "late", from: 6, to: 8 },
    ];
    const store = storeWith({
      ...fixture(),
      tabs: [tab("a", { content: "ab cde fg", anchors })],
      activeId: "a",
    });
    store.getState().replaceAnchorText("a", "target", "XXXXX");
    const t = store.getState().tabs[0];
    expect(t.content).toBe("ab XXXXX fg");
    expect(t.anchors.map((a) => [a.id, a.from, a.to])).toEqual([
      ["early", 0, 2],
      ["target", 3, 8],
      ["late", 8, 10],
    ]);
    expect(t.anchors[0]).toBe(anchors[0]);
  });
});
