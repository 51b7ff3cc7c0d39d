import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { langStore } from "../i18n/langStore";
import { docStore } from "../store";
import { docFixture, item } from "../testing/docFixture";
import { useLibraryItem } from "./useLibraryItem";

beforeAll(() => langStore.setState({ lang: "de" }));
beforeEach(() => docStore.setState(docFixture()));

const active = () => {
  const s = docStore.getState();
  return s.tabs.find((tab) => tab.id === s.activeId)!;
};

describe("useLibraryItem", () => {
  it("opens a template as a new active tab and leaves the previous tab alone", () => {
    useLibraryItem(item("tp", { kind: "template", title: "Brief", content: "Sehr geehrte" }), null);
    expect(active()).toMatchObject({
      title: "Neu aus Brief",
      content: "Sehr geehrte",
      autoTitle: true,
    });
    expect(docStore.getState().tabs.find((tab) => tab.id === "t2")!.content).toBe("image here");
  });

  it("without an editor appends a block's text to the active prompt, unlinked", () => {
    useLibraryItem(item("b1", { content: " und mehr" }), null);
    expect(active()).toMatchObject({ id: "t2", content: "image here und mehr" });
    expect(active().anchors.map((a) => a.id)).toEqual(["a1"]);
  });
});
