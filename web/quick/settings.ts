/**
 * The quick-access settings record, stored as JSON under kv.quick. Read by the main window's
 * quick-access store and by the quick window for its finish button.
 */
import { pageStorage } from "../store/pageStorage";

export interface QuickSettings {
  enabled: boolean;
  shortcut: string;
  background: boolean;
  autopaste: boolean;
  /** The user picked the shortcut; false lets `apply` replace a taken default by another. */
  chosen: boolean;
}

export const QUICK_SETTINGS_KEY = "kv.quick";
export const DEFAULT_QUICK_SHORTCUT = "Ctrl+Alt+Shift+P";

/** The default shortcuts, tried in this order when the current default is taken. */
export const quickFallbackShortcuts = [
  DEFAULT_QUICK_SHORTCUT,
  "Ctrl+Alt+Shift+K",
  "Ctrl+Alt+Shift+Y",
  "Ctrl+Alt+Shift+J",
] as const;

export const defaultQuickSettings: Readonly<QuickSettings> = {
  enabled: true,
  shortcut: DEFAULT_QUICK_SHORTCUT,
  background: false,
  autopaste: false,
  chosen: false,
};

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

/** The stored record; a field of the wrong type falls back to its default alone. */
export function loadQuickSettings(storage: Storage | undefined = pageStorage()): QuickSettings {
  try {
    const stored: unknown = JSON.parse(storage?.getItem(QUICK_SETTINGS_KEY) ?? "{}");
    const record = (stored ?? {}) as Record<string, unknown>;
    const flag = (key: "enabled" | "background" | "autopaste") =>
      typeof record[key] === "boolean" ? (record[key] as boolean) : defaultQuickSettings[key];
    const shortcut = record.shortcut;
    return {
      enabled: flag("enabled"),
      shortcut:
        typeof shortcut === "string" && shortcut.trim() !== ""
          ? shortcut
          : defaultQuickSettings.shortcut,
      background: flag("background"),
      autopaste: flag("autopaste"),
      chosen: record.chosen === true,
    };
  } catch {
    return { ...defaultQuickSettings };
  }
}

/** Writes the five fields in their fixed order; a failing write is ignored. */
export function saveQuickSettings(
  settings: QuickSettings,
  storage: Storage | undefined = pageStorage(),
): void {
  const { enabled, shortcut, background, autopaste, chosen } = settings;
  try {
    storage?.setItem(
      QUICK_SETTINGS_KEY,
      JSON.stringify({ enabled, shortcut, background, autopaste, chosen }),
    );
  } catch {
    // The change holds for this run only.
  }
}
