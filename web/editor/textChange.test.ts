import { describe, expect, it } from "vitest";
import { textChange } from "./textChange";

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
