/**
 * The editor's appearance: font, size, line height, wrapping, line numbers and colour schemes,
 * kept in local storage under "kv.editor" and applied through style variables on the root
 * element, so that zooming never rebuilds the editor.
 */
import { createStore } from "zustand/vanilla";
import { pageStorage } from "../store/pageStorage";

export const EDITOR_FONTS = ["system", "sans", "serif", "jetbrains"] as const;
export const LINE_HEIGHTS = ["compact", "normal", "relaxed"] as const;
export const SCHEMES_DARK = ["oneDark", "dracula", "nord", "githubDark"] as const;
export const SCHEMES_LIGHT = ["light", "githubLight", "solarizedLight"] as const;

export type EditorFont = (typeof EDITOR_FONTS)[number];
export type LineHeight = (typeof LINE_HEIGHTS)[number];
export type SchemeDark = (typeof SCHEMES_DARK)[number];
export type SchemeLight = (typeof SCHEMES_LIGHT)[number];

export interface EditorSettings {
  font: EditorFont;
  size: number;
  lineHeight: LineHeight;
  wrap: boolean;
  lineNumbers: boolean;
  schemeDark: SchemeDark;
  schemeLight: SchemeLight;
}

export const SETTINGS_KEY = "kv.editor";
export const MIN_SIZE = 11;
export const MAX_SIZE = 24;
export const DEFAULT_SIZE = 14;

export const defaultEditorSettings: Readonly<EditorSettings> = Object.freeze({
  font: "system",
  size: DEFAULT_SIZE,
  lineHeight: "normal",
  wrap: true,
  lineNumbers: true,
  schemeDark: "oneDark",
  schemeLight: "light",
});

const stack = (...families: string[]) =>
  families.map((family) => (family.includes(" ") ? `"${family}"` : family)).join(", ");

export const editorFontStacks: Readonly<Record<EditorFont, string>> = {
  system: stack("Cascadia Code", "Consolas", "Menlo", "DejaVu Sans Mono", "monospace"),
  sans: stack("system-ui", "Segoe UI", "Roboto", "Helvetica Neue", "sans-serif"),
  serif: stack("Georgia", "Times New Roman", "Cambria", "serif"),
  jetbrains: stack("JetBrains Mono", "Consolas", "Menlo", "monospace"),
};

export const lineHeightFactors: Readonly<Record<LineHeight, number>> = {
  compact: 1.25,
  normal: 1.4,
  relaxed: 1.7,
};

/** Nearest integer (halves upward), then within 11..24. */
export function clampSize(size: number): number {
  return Math.min(MAX_SIZE, Math.max(MIN_SIZE, Math.round(size)));
}

const oneOf = <T extends string>(list: readonly T[], value: unknown): value is T =>
  typeof value === "string" && (list as readonly string[]).includes(value);

/** The stored text read field by field; each invalid field takes its default. */
export function parseEditorSettings(text: string | null): EditorSettings {
  let value: unknown;
  try {
    value = JSON.parse(text ?? "{}");
  } catch {
    return { ...defaultEditorSettings };
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return { ...defaultEditorSettings };
  }
  const stored = value as Record<string, unknown>;
  const d = defaultEditorSettings;
  return {
    font: oneOf(EDITOR_FONTS, stored.font) ? stored.font : d.font,
    size:
      typeof stored.size === "number" && Number.isFinite(stored.size)
        ? clampSize(stored.size)
        : d.size,
    lineHeight: oneOf(LINE_HEIGHTS, stored.lineHeight) ? stored.lineHeight : d.lineHeight,
    wrap: typeof stored.wrap === "boolean" ? stored.wrap : d.wrap,
    lineNumbers: typeof stored.lineNumbers === "boolean" ? stored.lineNumbers : d.lineNumbers,
    schemeDark: oneOf(SCHEMES_DARK, stored.schemeDark) ? stored.schemeDark : d.schemeDark,
    schemeLight: oneOf(SCHEMES_LIGHT, stored.schemeLight) ? stored.schemeLight : d.schemeLight,
  };
}

/** The seven fields in their stored order. */
function record(settings: EditorSettings): EditorSettings {
  return {
    font: settings.font,
    size: clampSize(settings.size),
    lineHeight: settings.lineHeight,
    wrap: settings.wrap,
    lineNumbers: settings.lineNumbers,
    schemeDark: settings.schemeDark,
    schemeLight: settings.schemeLight,
  };
}

/** Writes the three style variables; without a document (tests, workers) nothing happens. */
export function applyEditorStyle(settings: EditorSettings, root?: HTMLElement): void {
  try {
    const style = (root ?? document.documentElement).style;
    style.setProperty("--editor-font", editorFontStacks[settings.font]);
    style.setProperty("--editor-size", `${settings.size}px`);
    style.setProperty("--editor-lh", String(lineHeightFactors[settings.lineHeight]));
  } catch {
    // The settings still hold in memory; the look follows on the next successful write.
  }
}

export interface EditorSettingsState extends EditorSettings {
  set(patch: Partial<EditorSettings>): void;
  zoom(step: 1 | -1): void;
  zoomReset(): void;
}

/** Where the store reads and writes; local storage unless a test gives its own. */
export interface SettingsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function createEditorSettingsStore(storage: SettingsStorage | null = pageStorage() ?? null) {
  let initial: EditorSettings;
  try {
    initial = parseEditorSettings(storage ? storage.getItem(SETTINGS_KEY) : null);
  } catch {
    initial = { ...defaultEditorSettings };
  }
  applyEditorStyle(initial);

  return createStore<EditorSettingsState>()((setState, getState) => {
    const write = (change: Partial<EditorSettings>) => {
      const size = change.size ?? getState().size;
      const next = record({
        ...getState(),
        ...change,
        size: Number.isFinite(size) ? size : getState().size,
      });
      try {
        storage?.setItem(SETTINGS_KEY, JSON.stringify(next));
      } catch {
        // A full or refused storage keeps the change for this page's life.
      }
      applyEditorStyle(next);
      setState(next);
    };
    return {
      ...initial,
      set: (patch) => write({ ...patch, size: patch.size ?? getState().size }),
      zoom: (step) => write({ size: getState().size + step }),
      zoomReset: () => write({ size: DEFAULT_SIZE }),
    };
  });
}

export type EditorSettingsStore = ReturnType<typeof createEditorSettingsStore>;

/** The page's one store, loaded and applied when the page's code loads. */
export const editorSettingsStore: EditorSettingsStore = createEditorSettingsStore();

/** The seven fields of a state, without the actions. */
export function settingsOf(state: EditorSettings): EditorSettings {
  return record(state);
}
