import { describe, expect, it } from "vitest";
import { initials } from "./initials";

describe("initials", () => {
  it.each([
    ["two words: the first letter of each", "Code review", "Cr"],
    ["one word: its first two letters", "SQL", "Sq"],
    ["punctuation separates words", "a-b c", "Ab"],
    ["a single letter", "x", "X"],
    ["no letter at all: the first two characters", "—!?", "—!"],
    ["a letter outside ASCII", "über alles", "Üa"],
    ["an emoji is no word", "🙂 smile", "Sm"],
  ])("%s (%s → %s)", (_name, title, expected) => expect(initials(title)).toBe(expected));
});
