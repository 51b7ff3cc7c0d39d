import { describe, expect, it } from "vitest";
import { item as block } from "../testing/docFixture";
import { railItems } from "./Sidebar";

describe("railItems", () => {
  const item = (id: string, projectIds?: string[]) => block(id, { content: "", projectIds });
  const library = [item("free"), item("empty", []), item("mine", ["p1"]), item("other", ["p2"])];
  it("shows unlimited items and those of the active project", () => {
    expect(railItems(library, "p1").map((i) => i.id)).toEqual(["free", "empty", "mine"]);
    expect(railItems(library, null).map((i) => i.id)).toEqual(["free", "empty"]);
  });
});
