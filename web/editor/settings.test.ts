// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  clampSize,
  createEditorSettingsStore,
  defaultEditorSettings,
  editorFontStacks,
  parseEditorSettings,
  settingsOf,
} from "./settings";
import { editorSchemeFor } from "./schemes";
import { MemoryStorage } from "../testing/memoryStorage";

describe("parseEditorSettings", () => {
  it.each<[string, string | null, Partial<typeof defaultEditorSettings>]>([
    ["missing", null, {}],
    ["not JSON", "{oops", {}],
    ["null", "null", {}],
    ["an array", "[1]", {}],
    ["a number", "12", {}],
    [
      "size too big, unknown font",
      '{"size":30,"font":"comic","wrap":false}',
      { size: 24, wrap: false },
    ],
    ["size 10.6", '{"size":10.6}', { size: 11 }],
    ["size 16.5 rounds up", '{"size":16.5}', { size: 17 }],
    ["size as text", '{"size":"16"}', {}],
    ["booleans as text", '{"wrap":"false","lineNumbers":0}', {}],
    [
      "all valid",
      '{"font":"jetbrains","size":20,"lineHeight":"relaxed","wrap":false,"lineNumbers":false,"schemeDark":"nord","schemeLight":"githubLight"}',
      {
        font: "jetbrains",
        size: 20,
        lineHeight: "relaxed",
        wrap: false,
        lineNumbers: false,
        schemeDark: "nord",
        schemeLight: "githubLight",
      },
    ],
    ["scheme of the other theme", '{"schemeDark":"light","schemeLight":"nord"}', {}],
  ])("%s", (_label, text, fields) => {
    expect(parseEditorSettings(text)).toEqual({ ...defaultEditorSettings, ...fields });
  });
});

describe("clampSize", () => {
  it.each([
    ["below the smallest rounds up to it", 10.4, 11],
    ["the smallest", 11, 11],
    ["a half rounds up", 14.5, 15],
    ["just above the largest rounds down to it", 24.4, 24],
    ["far above the largest", 99, 24],
    ["a negative size", -3, 11],
  ])("%s: %s gives %s", (_label, size, result) => expect(clampSize(size)).toBe(result));
});

describe("editorSettingsStore", () => {
  it("zooms within 11..24, writes every step in field order and sets the style variables", () => {
    const storage = new MemoryStorage({ "kv.editor": '{"size":23}' });
    const store = createEditorSettingsStore(storage);
    store.getState().zoom(1);
    store.getState().zoom(1);
    expect(store.getState().size).toBe(24);
    expect(storage.items.get("kv.editor")).toBe(
      '{"font":"system","size":24,"lineHeight":"normal","wrap":true,"lineNumbers":true,"schemeDark":"oneDark","schemeLight":"light"}',
    );
    storage.items.clear();
    store.getState().set({ size: 3 });
    expect(store.getState().size).toBe(11);
    store.getState().zoom(-1);
    expect(store.getState().size).toBe(11);
    expect(storage.items.has("kv.editor")).toBe(true);
    store.getState().set({ font: "jetbrains", lineHeight: "compact" });
    expect(store.getState().size).toBe(11);
    const style = document.documentElement.style;
    expect(style.getPropertyValue("--editor-size")).toBe("11px");
    expect(style.getPropertyValue("--editor-lh")).toBe("1.25");
    expect(style.getPropertyValue("--editor-font")).toBe(editorFontStacks.jetbrains);
    store.getState().zoomReset();
    expect(settingsOf(store.getState())).toEqual({
      ...defaultEditorSettings,
      font: "jetbrains",
      lineHeight: "compact",
    });
  });

  it("keeps a change in memory when storage refuses it", () => {
    const store = createEditorSettingsStore(MemoryStorage.broken());
    store.getState().set({ wrap: false });
    expect(store.getState().wrap).toBe(false);
    expect(store.getState().size).toBe(14);
  });

  it("quotes only family names with a blank", () => {
    expect(editorFontStacks.system).toBe(
      '"Cascadia Code", Consolas, Menlo, "DejaVu Sans Mono", monospace',
    );
    expect(editorFontStacks.sans).toBe(
      'system-ui, "Segoe UI", Roboto, "Helvetica Neue", sans-serif',
    );
  });
});

describe("editorSchemeFor", () => {
  it("takes the dark key for the dark theme and the light key otherwise", () => {
    const settings = { schemeDark: "dracula", schemeLight: "solarizedLight" } as const;
    expect(editorSchemeFor("dark", settings)[0]).toBe("dracula");
    expect(editorSchemeFor("light", settings)[0]).toBe("solarizedLight");
  });
});
