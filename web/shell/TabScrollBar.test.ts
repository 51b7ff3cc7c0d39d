import { describe, expect, it } from "vitest";
import { measureThumb } from "./TabScrollBar";

describe("tab scroll bar", () => {
  it.each([
    [
      "an overflow of one pixel shows no bar",
      { scrollWidth: 501, clientWidth: 500, scrollLeft: 0 },
      { shown: false, left: 0, width: 0 },
    ],
    [
      "twice the width, scrolled half way: a half-width thumb in the middle",
      { scrollWidth: 1000, clientWidth: 500, scrollLeft: 250 },
      { shown: true, left: 125, width: 250 },
    ],
    [
      "a very long strip scrolled to the end: the smallest thumb at the right end",
      { scrollWidth: 100_000, clientWidth: 500, scrollLeft: 99_500 },
      { shown: true, left: 472, width: 28 },
    ],
  ])("%s", (_name, metrics, expected) => expect(measureThumb(metrics)).toEqual(expected));
});
