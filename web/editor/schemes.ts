/** The editor's colour schemes, chosen by the resolved application theme. */
import type { Extension } from "@codemirror/state";
import { oneDark } from "@codemirror/theme-one-dark";
import { dracula } from "@uiw/codemirror-theme-dracula";
import { githubDark, githubLight } from "@uiw/codemirror-theme-github";
import { nord } from "@uiw/codemirror-theme-nord";
import { solarizedLight } from "@uiw/codemirror-theme-solarized/light";
import type { EditorSettings, SchemeDark, SchemeLight } from "./settings";

export type SchemeKey = SchemeDark | SchemeLight;

const schemes: Readonly<Record<SchemeKey, Extension>> = {
  oneDark,
  dracula,
  nord,
  githubDark,
  // The editor's own light styling; the style sheet repaints it in the page's palette.
  light: [],
  githubLight,
  solarizedLight,
};

export function editorSchemeFor(
  theme: "light" | "dark",
  settings: Pick<EditorSettings, "schemeDark" | "schemeLight">,
): [SchemeKey, Extension] {
  const key = theme === "dark" ? settings.schemeDark : settings.schemeLight;
  return [key, schemes[key]];
}
