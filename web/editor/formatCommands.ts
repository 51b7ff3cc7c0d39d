/**
 * Formatting in the editor: a format is refused inside or at the edge of a linked range and
 * where it would change an anchor's text; the keys Ctrl+Alt+B, I, 1, 2, 3 run it first of all
 * keys and are consumed even when refused.
 */
import { Prec, type EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { overlapsAnchor } from "../anchors/field";
import { applyFormat, isInlineKind, lineFormats, type FormatKind } from "./format";
import { fenceLinesBefore } from "./fenceLines";
import { INLINE_SYNTAX_LIMIT } from "./markdownLimits";
import { insideLinkedRange } from "./selection";

/** The range a kind would change in the editor, found from the lines around the selection only. */
function editorFormatRange(state: EditorState, kind: FormatKind): { from: number; to: number } {
  const { from, to } = state.selection.main;
  if (isInlineKind(kind)) return { from, to };
  const doc = state.doc;
  const last = to > from && doc.sliceString(to - 1, to) === "\n" ? to - 1 : to;
  return { from: doc.lineAt(from).from, to: doc.lineAt(last).to };
}

export function canFormat(view: EditorView, kind: FormatKind): boolean {
  const state = view.state;
  if (insideLinkedRange(state)) return false;
  const range = editorFormatRange(state, kind);
  return !overlapsAnchor(state, range.from, range.to);
}

export function runFormat(view: EditorView, kind: FormatKind): boolean {
  if (!canFormat(view, kind)) return false;
  const { from, to } = view.state.selection.main;
  const edit = applyFormat(view.state.doc.toString(), from, to, kind);
  view.dispatch({
    changes: { from: edit.from, to: edit.to, insert: edit.insert },
    selection: { anchor: edit.anchor, head: edit.head },
    userEvent: "input.format",
    scrollIntoView: true,
  });
  view.focus();
  return true;
}

/**
 * The formats active at the editor's main selection, read from its line and the fences above.
 * A line too long for the Markdown parse is plain text there, and shows no inline formats:
 * finding them would read the line up to the cursor on every redraw.
 */
export function editorActiveFormats(state: EditorState): Set<FormatKind> {
  const { from, to } = state.selection.main;
  const line = state.doc.lineAt(from);
  const fenced = fenceLinesBefore(state, line.from) % 2 === 1;
  return lineFormats(line.text, line.from, from, to, fenced, line.length <= INLINE_SYNTAX_LIMIT);
}

const KEYS: Record<string, FormatKind> = { b: "bold", i: "italic", 1: "h1", 2: "h2", 3: "h3" };
const CODES: Record<string, string> = {
  KeyB: "b",
  KeyI: "i",
  Digit1: "1",
  Digit2: "2",
  Digit3: "3",
};

const isMac = () => typeof navigator !== "undefined" && /Mac/.test(navigator.platform);

/** The format of a key press (Mod+Alt with B, I, 1, 2 or 3), or null. */
export function formatKeyOf(
  event: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">,
): FormatKind | null {
  const mod = isMac() ? event.metaKey : event.ctrlKey;
  if (!mod || !event.altKey || event.shiftKey) return null;
  // Alt may change the character the key gives; the key's place then says which it is.
  const name = KEYS[event.key.toLowerCase()] ? event.key.toLowerCase() : CODES[event.code];
  return name ? (KEYS[name] ?? null) : null;
}

/**
 * The format keys, before the editor's own keys. Handled here, the event goes no further:
 * the window's shortcuts would take Ctrl+Alt+B for Ctrl+B.
 */
export const formatKeys = Prec.highest(
  EditorView.domEventHandlers({
    keydown(event, view) {
      const kind = formatKeyOf(event);
      if (!kind) return false;
      event.preventDefault();
      event.stopPropagation();
      runFormat(view, kind);
      return true;
    },
  }),
);

/** The key of a kind as the toolbar's hint shows it, or empty. */
export function formatShortcutHint(kind: FormatKind, german: boolean): string {
  const key = Object.entries(KEYS).find(([, k]) => k === kind)?.[0];
  if (!key) return "";
  const last = key.toUpperCase();
  if (isMac()) return `⌘⌥${last}`;
  return `${german ? "Strg" : "Ctrl"}+Alt+${last}`;
}
