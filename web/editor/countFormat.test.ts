import { describe, expect, it } from "vitest";
import { formatCount, railTokenFigure } from "./countFormat";

describe("formatCount", () => {
  it.each([
    ["German groups with a point", 1234, "de", "1.234"],
    ["Italian groups with a point", 1234, "it", "1.234"],
    ["English groups with a comma", 1234, "en", "1,234"],
    ["French groups with a narrow no-break space", 1234, "fr", "1\u202f234"],
    ["Spanish leaves four digits ungrouped", 1234, "es", "1234"],
    ["Spanish groups from five digits", 12345, "es", "12.345"],
    ["three digits need no group", 999, "de", "999"],
    ["every thousand is grouped", 1234567, "en", "1,234,567"],
  ])("%s: %i in %s is %j", (_label, count, lang, text) => {
    expect(formatCount(count, lang)).toBe(text);
  });
});

describe("railTokenFigure", () => {
  it.each([
    ["none", 0, "de", "~0"],
    ["the largest plain figure", 999, "de", "~999"],
    ["the first in thousands, decimal comma", 1000, "de", "~1,0k"],
    ["English decimal point", 1000, "en", "~1.0k"],
    ["1.05 is just above the tie as a double: up", 1050, "de", "~1,1k"],
    ["1.15 is just below the tie as a double: down", 1150, "de", "~1,1k"],
    ["rounded down", 1234, "de", "~1,2k"],
    ["rounded down, English", 1234, "en", "~1.2k"],
    ["French decimal comma", 1250, "fr", "~1,3k"],
    ["Italian decimal comma", 1950, "it", "~1,9k"],
    ["rounding up to a new ten", 9999, "es", "~10,0k"],
    ["hundreds of thousands", 123456, "en", "~123.5k"],
  ])("%s: %i tokens in %s is %j", (_label, tokens, lang, text) => {
    expect(railTokenFigure(tokens, lang)).toBe(text);
  });
});
