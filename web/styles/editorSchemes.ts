/**
 * The editor colour schemes, per theme. `light` is the editor's own plain look, which the
 * style sheet fits to the light page; the others are the published schemes as they are.
 */
import type { Extension } from "@codemirror/state";
import { oneDark } from "@codemirror/theme-one-dark";
import { dracula } from "@uiw/codemirror-theme-dracula";
import { nord } from "@uiw/codemirror-theme-nord";
import { githubDark, githubLight } from "@uiw/codemirror-theme-github";
import { solarizedLight } from "@uiw/codemirror-theme-solarized";
import type { Theme } from "../shell/themeStore";

export type EditorScheme =
  "oneDark" | "dracula" | "nord" | "githubDark" | "light" | "githubLight" | "solarizedLight";

export interface SchemeInfo {
  key: EditorScheme;
  /** Translation key of its label. */
  label: string;
  theme: Theme;
  extension: Extension;
}

export const EDITOR_SCHEMES: readonly SchemeInfo[] = [
  { key: "oneDark", label: "settings.sOneDark", theme: "dark", extension: oneDark },
  { key: "dracula", label: "settings.sDracula", theme: "dark", extension: dracula },
  { key: "nord", label: "settings.sNord", theme: "dark", extension: nord },
  { key: "githubDark", label: "settings.sGithubDark", theme: "dark", extension: githubDark },
  { key: "light", label: "settings.sDefault", theme: "light", extension: [] },
  { key: "githubLight", label: "settings.sGithubLight", theme: "light", extension: githubLight },
  {
    key: "solarizedLight",
    label: "settings.sSolarizedLight",
    theme: "light",
    extension: solarizedLight,
  },
];

export const DEFAULT_SCHEME: Record<Theme, EditorScheme> = { dark: "oneDark", light: "light" };

export function schemesFor(theme: Theme): SchemeInfo[] {
  return EDITOR_SCHEMES.filter((s) => s.theme === theme);
}

/** A scheme key of the given theme, or that theme's default for anything else. */
export function schemeOf(theme: Theme, key: unknown): SchemeInfo {
  return (
    EDITOR_SCHEMES.find((s) => s.key === key && s.theme === theme) ??
    EDITOR_SCHEMES.find((s) => s.key === DEFAULT_SCHEME[theme])!
  );
}

/** Tells the style sheet which scheme the editor shows. */
export function applyEditorScheme(key: EditorScheme): void {
  try {
    if (typeof document !== "undefined") document.documentElement.dataset.editorScheme = key;
  } catch {
    // Nothing to mark without a document.
  }
}
