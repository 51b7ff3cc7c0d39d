import { describe, expect, it } from "vitest";
import { insertDictation } from "./insert";

/** The document after the change. */
function apply(doc: string, from: number, to: number, text: string): string {
  const change = insertDictation(doc, from, to, text);
  return doc.slice(0, change.from) + change.insert + doc.slice(change.to);
}

describe("insertDictation", () => {
  const cases: [string, string, number, number, string, string][] = [
    ["at the end of a word", "Hello", 5, 5, "world", "Hello world"],
    ["before a full stop", "Hello.", 5, 5, "world", "Hello world."],
    ["at the start", "abc", 0, 0, "world", "world abc"],
    ["a selected blank", "a b", 1, 2, "world", "a world b"],
    ["an empty document", "", 0, 0, "world", "world"],
    ["blanks around the transcript", "Hello", 5, 5, "  world \n", "Hello world"],
    ["after a blank", "Hello ", 6, 6, "world", "Hello world"],
    ["before a line break", "a\nb", 1, 1, "world", "a world\nb"],
    ["before a closing »", "«a»", 2, 2, "world", "«a world»"],
    ["before a closing ”", "“a”", 2, 2, "world", "“a world”"],
    ["before an opening parenthesis", "a(b)", 1, 1, "world", "a world (b)"],
    ["before a closing parenthesis", "(a)", 2, 2, "world", "(a world)"],
    ['before a plain "', '"a"', 2, 2, "world", '"a world"'],
    ["before an apostrophe", "'a'", 2, 2, "world", "'a world'"],
    ["before , ; : ! ?", "a,", 1, 1, "b", "a b,"],
    ["before a bracket and a brace", "[a]{b}", 2, 2, "c", "[a c]{b}"],
    ["a selection of text", "one two three", 4, 7, "2", "one 2 three"],
  ];
  it.each(cases)("%s", (_name, doc, from, to, text, expected) => {
    expect(apply(doc, from, to, text)).toBe(expected);
  });

  it("keeps the range it was given", () => {
    expect(insertDictation("a b", 1, 2, "x")).toEqual({ from: 1, to: 2, insert: " x " });
  });
});
