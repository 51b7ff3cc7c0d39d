import { describe, expect, it } from "vitest";
import { hotkeyFromEvent, hotkeyMatches, isDictationKeyValid, isMainKeyRelease } from "./keys";

const press = (key: string, code: string, mods = "") => ({
  key,
  code,
  ctrlKey: mods.includes("c"),
  altKey: mods.includes("a"),
  shiftKey: mods.includes("s"),
  metaKey: mods.includes("m"),
});

describe("hotkeyFromEvent", () => {
  const cases: [string, ReturnType<typeof press>, string | null][] = [
    ["Ctrl+Alt+D", press("d", "KeyD", "ca"), "Ctrl+Alt+D"],
    ["the physical key, whatever the layout", press("s", "KeyD", "ca"), "Ctrl+Alt+D"],
    ["a digit with Shift", press("!", "Digit1", "cs"), "Ctrl+Shift+1"],
    ["the modifier order", press("x", "KeyX", "msac"), "Ctrl+Alt+Shift+Meta+X"],
    ["the space bar", press(" ", "Space", "c"), "Ctrl+Space"],
    ["a function key", press("F5", "F5"), "F5"],
    ["a named key", press("ArrowUp", "ArrowUp", "a"), "Alt+ArrowUp"],
    ["a one-character key without a letter code", press("ß", "Minus", "c"), "Ctrl+SS"],
    ["a bare Control", press("Control", "ControlLeft", "c"), null],
    ["a bare Shift", press("Shift", "ShiftLeft", "s"), null],
    ["a bare Alt", press("Alt", "AltLeft", "a"), null],
    ["a bare Meta", press("Meta", "MetaLeft", "m"), null],
    ["AltGraph", press("AltGraph", "AltRight"), null],
  ];
  it.each(cases)("%s", (_name, event, expected) => {
    expect(hotkeyFromEvent(event)).toBe(expected);
  });
});

describe("isDictationKeyValid", () => {
  const cases: [string, boolean][] = [
    ["Ctrl+Alt+D", true],
    ["Alt+X", true],
    ["Meta+Space", true],
    ["F1", true],
    ["F24", true],
    ["Shift+F12", true],
    ["F25", false],
    ["F0", false],
    ["D", false],
    ["Shift+D", false],
    ["Space", false],
    ["", false],
  ];
  it.each(cases)("%s → %s", (text, valid) => expect(isDictationKeyValid(text)).toBe(valid));
});

describe("hotkeyMatches", () => {
  it("matches exactly and never with no shortcut set", () => {
    expect(hotkeyMatches(press("d", "KeyD", "ca"), "Ctrl+Alt+D")).toBe(true);
    expect(hotkeyMatches(press("d", "KeyD", "cas"), "Ctrl+Alt+D")).toBe(false);
    expect(hotkeyMatches(press("d", "KeyD", "c"), "Ctrl+Alt+D")).toBe(false);
    expect(hotkeyMatches(press("Control", "ControlLeft", "c"), "")).toBe(false);
  });
});

describe("isMainKeyRelease", () => {
  const cases: [string, { key: string; code: string }, string, boolean][] = [
    ["the space bar of Ctrl+Space", { key: " ", code: "Space" }, "Ctrl+Space", true],
    ["the 1 of Ctrl+Shift+1 with Shift held", { key: "!", code: "Digit1" }, "Ctrl+Shift+1", true],
    ["a letter in lower case", { key: "d", code: "KeyD" }, "Ctrl+Alt+D", true],
    ["the letter by its code only", { key: "∂", code: "KeyD" }, "Ctrl+Alt+D", true],
    ["a modifier", { key: "Control", code: "ControlLeft" }, "Ctrl+Alt+D", false],
    ["another letter", { key: "e", code: "KeyE" }, "Ctrl+Alt+D", false],
    ["a function key", { key: "F5", code: "F5" }, "F5", true],
  ];
  it.each(cases)("%s", (_name, event, text, expected) => {
    expect(isMainKeyRelease(event, text)).toBe(expected);
  });
});
