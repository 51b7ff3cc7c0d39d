import { describe, expect, it } from "vitest";
import { cleanOcrText, tidyOcrText } from "./clean";

const lines = (...l: string[]) => l.join("\n");

describe("cleanOcrText", () => {
  it.each([
    [
      "three of five lines with '| ' lose their marks (60 %)",
      lines("| one", "| two", "| three", "four", "five"),
      lines("one", "two", "three", "four", "five"),
    ],
    [
      "three of six lines stay (50 %)",
      lines("| one", "| two", "| three", "four", "five", "six"),
      lines("| one", "| two", "| three", "four", "five", "six"),
    ],
    [
      "blank lines do not count",
      lines("| one", "", "| two", "   ", "| three", "four", "five"),
      lines("one", "", "two", "   ", "three", "four", "five"),
    ],
    [
      "fewer than three non-blank lines stay",
      lines("| one", "| two", ""),
      lines("| one", "| two", ""),
    ],
    [
      "list markers stay",
      lines("- one", "• two", "1. three", "* four", "2) five", "— six", "> seven"),
      lines("- one", "• two", "1. three", "* four", "2) five", "— six", "> seven"),
    ],
    [
      "list markers are kept while the noise around them goes",
      lines("| one", "- two", "© three", ". four"),
      lines("one", "- two", "three", "four"),
    ],
    [
      "consecutive numbers stay",
      lines("1 one", "2 two", "3 three"),
      lines("1 one", "2 two", "3 three"),
    ],
    ["numbers out of order go", lines("3 one", "1 two", "2 three"), lines("one", "two", "three")],
    [
      "numbers mixed with other marks go",
      lines("1 one", "2 two", "| three"),
      lines("one", "two", "three"),
    ],
    [
      "a mark directly followed by a letter is no mark",
      lines("|one", "|two", "|three"),
      lines("|one", "|two", "|three"),
    ],
    ["a line holding only a mark has none", lines("|", "| ", ". two"), lines("|", "| ", ". two")],
    [
      "two-character marks, leading and following whitespace go",
      lines("  || one", ".,  two", "«» three"),
      lines("one", "two", "three"),
    ],
    [
      "three characters are no mark",
      lines("||| one", "12. two", "--- three"),
      lines("||| one", "12. two", "--- three"),
    ],
    [
      "letters are never marks",
      lines("é one", "ß two", "я three"),
      lines("é one", "ß two", "я three"),
    ],
  ])("%s", (_name, input, expected) => expect(cleanOcrText(input)).toBe(expected));
});

describe("tidyOcrText", () => {
  it("drops carriage returns and trailing blanks before the marks, folds empty lines, trims", () => {
    expect(tidyOcrText("\n\r\n| one \t\r\n| two  \n\n\n\n| three\r\n\n\n")).toBe(
      "one\ntwo\n\nthree",
    );
    expect(tidyOcrText("  \n \t")).toBe("");
  });
});
