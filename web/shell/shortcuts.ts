/**
 * The main window's keyboard shortcuts: one key-down listener on the window, acting whatever
 * has the focus. The test is on the character the key produces, so Caps Lock turns Ctrl+T
 * into nothing and a layout with "=" on Shift+0 zooms in.
 */
import type { ShellActions } from "./actions";

export type ShortcutAction =
  | "reopenClosedTab"
  | "addTab"
  | "togglePanel"
  | "toggleSidebar"
  | "openFiles"
  | "exportPromptFile"
  | "saveNow"
  | "closeActiveTab"
  | "copyResult"
  | "zoomIn"
  | "zoomOut"
  | "zoomReset";

type KeyInfo = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey">;

/** The action of a key press, or null; rows are tried in order and the first match wins. */
export function shortcutFor(event: KeyInfo): ShortcutAction | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const { key, shiftKey: shift } = event;
  const lower = key.length === 1 ? key.toLowerCase() : "";
  if (shift && lower === "t") return "reopenClosedTab";
  if (key === "t") return "addTab";
  if (lower === "b") return shift ? "togglePanel" : "toggleSidebar";
  if (key === "o") return "openFiles";
  if (lower === "s") return shift ? "exportPromptFile" : "saveNow";
  if (key === "w") return "closeActiveTab";
  if (shift && lower === "c") return "copyResult";
  if (key === "+" || key === "=") return "zoomIn";
  if (key === "-") return "zoomOut";
  if (key === "0") return "zoomReset";
  return null;
}

export function installShortcuts(
  target: Pick<Window, "addEventListener" | "removeEventListener">,
  actions: Pick<ShellActions, ShortcutAction>,
): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = shortcutFor(event);
    if (!action) return;
    event.preventDefault();
    void actions[action]();
  };
  target.addEventListener("keydown", onKey);
  return () => target.removeEventListener("keydown", onKey);
}
