import { describe, expect, it } from "vitest";
import { formatCount, railTokenFigure } from "./countFormat";

describe("formatCount", () => {
  it.each([
    [1234, "de", "1.234"],
    [1234, "it", "1.234"],
    [1234, "en", "1,234"],
    [1234, "fr", "1\u202f234"],
    [1234, "es", "1234"],
    [12345, "es", "12.345"],
    [999, "de", "999"],
    [1234567, "en", "1,234,567"],
  ])("%i in %s is %j", (count, lang, text) => {
    expect(formatCount(count, lang)).toBe(text);
  });
});

describe("railTokenFigure", () => {
  it.each([
    [0, "de", "~0"],
    [999, "de", "~999"],
    [1000, "de", "~1,0k"],
    [1000, "en", "~1.0k"],
    [1050, "de", "~1,1k"],
    [1150, "de", "~1,1k"],
    [1234, "de", "~1,2k"],
    [1234, "en", "~1.2k"],
    [1250, "fr", "~1,3k"],
    [1950, "it", "~1,9k"],
    [9999, "es", "~10,0k"],
    [123456, "en", "~123.5k"],
  ])("%i tokens in %s is %j", (tokens, lang, text) => {
    expect(railTokenFigure(tokens, lang)).toBe(text);
  });
});
