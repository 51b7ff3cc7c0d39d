import { describe, expect, it } from "vitest";
import { fillPlaceholders, lookup } from "../i18n/translate";
import { formatBytes, speechErrorText } from "./format";

const english = (key: string, params?: Record<string, string | number>) =>
  fillPlaceholders(lookup("en", key), params);

describe("formatBytes", () => {
  const cases: [number, string, string][] = [
    [1_558_162_944, "de", "1,56 GB"],
    [1_558_162_944, "en", "1.56 GB"],
    [1_000_000_000, "en", "1.00 GB"],
    [52_428_800, "de", "52 MB"],
    [999_999_999, "en", "1,000 MB"],
    [1_000_000, "en", "1 MB"],
    [999, "de", "1 kB"],
    [0, "de", "0 kB"],
  ];
  it.each(cases)("%d bytes in %s", (bytes, lang, expected) => {
    expect(formatBytes(bytes, lang)).toBe(expected);
  });
  it("formats for German by default", () => expect(formatBytes(2_500_000_000)).toBe("2,50 GB"));
});

describe("speechErrorText", () => {
  const cases: [string, unknown, string][] = [
    [
      "no_space shows the needed size, not the message",
      { kind: "no_space", message: "1610591744" },
      "Not enough space: at least 1.61 GB must be free.",
    ],
    [
      "no_space with a message that is no number",
      { kind: "no_space", message: "full" },
      "Not enough space: at least 0 kB must be free.",
    ],
    [
      "a kind with its detail, trimmed",
      { kind: "bad_dir", message: "  read-only \n" },
      "The folder cannot be used: read-only",
    ],
    ["a kind without detail", { kind: "busy", message: "x" }, "A recording is already running."],
    [
      "an unknown kind reads as the engine's",
      { kind: "weird", message: "boom" },
      "Recognition failed: boom",
    ],
    ["a plain text", "ungültige Kennung", "Recognition failed: ungültige Kennung"],
    ["nothing at all", undefined, "Recognition failed: "],
    [
      "a download failure",
      { kind: "download_failed", message: "HTTP 404" },
      "The download failed: HTTP 404 You can resume later.",
    ],
  ];
  it.each(cases)("%s", (_name, error, expected) => {
    expect(speechErrorText(english, "en", error)).toBe(expected);
  });
});
