import { describe, expect, it } from "vitest";
import { ENTRY_HEIGHT, listWindow } from "./listWindow";

describe("listWindow", () => {
  it.each([
    ["before layout, the first screenfuls", [10_000, 0, 0, 0], { first: 0, end: 80 }],
    ["a short list whole", [5, 0, 600, 40], { first: 0, end: 5 }],
    ["at the top, the view and what follows", [10_000, 0, 560, 0], { first: 0, end: 40 }],
    [
      "scrolled, the entries under the view and some around them",
      [10_000, 100 * ENTRY_HEIGHT + 40, 560, 40],
      { first: 80, end: 140 },
    ],
    ["scrolled to the end", [100, 100 * ENTRY_HEIGHT, 560, 0], { first: 80, end: 100 }],
  ] as const)("draws %s", (_name, [count, top, height, offset], expected) => {
    expect(listWindow(count, top, height, offset)).toEqual(expected);
  });
});
