import { describe, expect, it } from "vitest";
import { shortcutFromKey } from "./shortcut";

const key = (code: string, mods: string) => ({
  code,
  ctrlKey: mods.includes("c"),
  altKey: mods.includes("a"),
  shiftKey: mods.includes("s"),
  metaKey: mods.includes("m"),
});

describe("shortcutFromKey", () => {
  it.each([
    ["ControlLeft", "c", { kind: "pending" }],
    ["AltRight", "ca", { kind: "pending" }],
    ["MetaLeft", "m", { kind: "pending" }],
    ["OSRight", "", { kind: "pending" }],
    ["ShiftLeft", "s", { kind: "pending" }],
    ["KeyA", "s", { kind: "error", reason: "mod" }],
    ["KeyA", "", { kind: "error", reason: "mod" }],
    ["Numpad1", "c", { kind: "error", reason: "key" }],
    ["Enter", "c", { kind: "error", reason: "key" }],
    ["Comma", "ca", { kind: "error", reason: "key" }],
    ["F25", "c", { kind: "error", reason: "key" }],
    ["KeyZ", "casm", { kind: "ok", value: "Ctrl+Alt+Shift+Super+Z" }],
    ["F12", "cs", { kind: "ok", value: "Ctrl+Shift+F12" }],
    ["F24", "a", { kind: "ok", value: "Alt+F24" }],
    ["Digit7", "m", { kind: "ok", value: "Super+7" }],
    ["Space", "c", { kind: "ok", value: "Ctrl+Space" }],
    ["ArrowLeft", "ca", { kind: "ok", value: "Ctrl+Alt+Left" }],
    // The key's position: "KeyY" on a German keyboard (where it gives "z") names Y.
    ["KeyY", "c", { kind: "ok", value: "Ctrl+Y" }],
  ])("%s with %s", (code, mods, expected) => {
    expect(shortcutFromKey(key(code, mods))).toEqual(expected);
  });
});
