import { describe, expect, it } from "vitest";
import { textChange, textChanges, type TextChange } from "./textChange";

const apply = (text: string, change: ReturnType<typeof textChange>) =>
  change ? text.slice(0, change.from) + change.insert + text.slice(change.to) : text;

describe("textChange", () => {
  it.each([
    ["equal texts", "abc", "abc", null],
    ["insertion at the start", "bc", "abc", { from: 0, to: 0, insert: "a" }],
    ["insertion at the end", "ab", "abc", { from: 2, to: 2, insert: "c" }],
    ["insertion in a run of equal letters", "aa", "aaa", { from: 2, to: 2, insert: "a" }],
    ["deletion in the middle", "a-b", "ab", { from: 1, to: 2, insert: "" }],
    ["replacement", "one two three", "one 2 three", { from: 4, to: 7, insert: "2" }],
    ["from empty", "", "new", { from: 0, to: 0, insert: "new" }],
    ["to empty", "old", "", { from: 0, to: 3, insert: "" }],
    ["surrogate pair kept whole", "x😀y", "x😁y", { from: 1, to: 3, insert: "😁" }],
  ])("%s", (_label, before, after, change) => {
    const result = textChange(before, after);
    expect(result).toEqual(change);
    expect(apply(before, result)).toBe(after);
  });
});

/** Applies changes given in the old text's positions, in order. */
function applyAll(text: string, changes: TextChange[]): string {
  let out = "";
  let at = 0;
  for (const change of changes) {
    expect(change.from).toBeGreaterThanOrEqual(at);
    out += text.slice(at, change.from) + change.insert;
    at = change.to;
  }
  return out + text.slice(at);
}

describe("textChanges", () => {
  it("leaves the shared lines between two changed ones untouched", () => {
    const before = "head\nLINKED ONE\nLINKED TWO\ntail";
    const after = "HEAD\nLINKED ONE\nLINKED TWO\nTAIL";
    const changes = textChanges(before, after);
    expect(changes).toEqual([
      { from: 0, to: 4, insert: "HEAD" },
      { from: 27, to: 31, insert: "TAIL" },
    ]);
    expect(applyAll(before, changes)).toBe(after);
  });

  it.each([
    ["lines removed at the end", "a\nb\nkeep\nc\nd", "a\nkeep"],
    ["lines added at the end", "a\nkeep", "a\nkeep\nx\ny"],
    ["lines added at the start", "keep\nb", "x\nkeep\nb!"],
    ["one line left of many", "a\nkeep\nb", "keep"],
    ["equal texts", "same\ntext", "same\ntext"],
  ])("%s", (_name, before, after) => {
    expect(applyAll(before, textChanges(before, after))).toBe(after);
  });

  it("turns random texts into each other", () => {
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pieces = ["a", "b", "", "keep", "x y", "😀"];
    const text = () =>
      Array.from({ length: random(8) }, () => pieces[random(pieces.length)]).join(
        random(3) === 0 ? "" : "\n",
      );
    for (let k = 0; k < 500; k++) {
      const before = text();
      const after = text();
      expect(applyAll(before, textChanges(before, after))).toBe(after);
    }
  });
});
