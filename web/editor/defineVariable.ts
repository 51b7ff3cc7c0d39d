/** Define as variable: the selected text becomes {{name}}, its value the text itself. */
import type { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { isLiveView } from "./liveEditors";
import type { Translate } from "./texts";
import { cleanVarName, otherOccurrences, suggestVarName, touchesVar } from "./vars";

export interface DefineVariableDeps {
  tabId: string;
  /** The single-line question; null when cancelled or blank. */
  promptText(label: string, initial: string): Promise<string | null>;
  /** The confirmation dialog; true for the confirming button. */
  ask(
    message: string,
    options: { title: string; kind: "info"; okLabel: string; cancelLabel: string },
  ): Promise<boolean>;
  /** Whether [from, to) overlaps a linked range of the editor. */
  overlapsAnchor(state: EditorState, from: number, to: number): boolean;
  setVar(tabId: string, name: string, value: string): void;
  t: Translate;
}

export async function defineVariable(view: EditorView, deps: DefineVariableDeps): Promise<void> {
  const { from, to } = view.state.selection.main;
  const selected = view.state.sliceDoc(from, to);
  if (selected.trim() === "") return;
  if (deps.overlapsAnchor(view.state, from, to)) return;
  if (touchesVar(view.state.doc.toString(), from, to)) return;

  const answer = await deps.promptText(deps.t("var.name"), suggestVarName(selected));
  const name = cleanVarName(answer ?? "");
  // The editor may have been replaced or edited while the question was open.
  if (!name || !isLiveView(view) || view.state.sliceDoc(from, to) !== selected) return;

  const doc = view.state.doc;
  const text = doc.toString();
  const hits = otherOccurrences(text, selected, from).filter(
    (at) =>
      !deps.overlapsAnchor(view.state, at, at + selected.length) &&
      // A hit overlapping the selection (a text that overlaps a shifted copy of itself)
      // would make two replacements cross; it is left out.
      (at + selected.length <= from || at >= to),
  );

  let replaceAll = false;
  if (hits.length > 0) {
    try {
      replaceAll = await deps.ask(deps.t("var.replaceAll", { count: hits.length }), {
        title: deps.t("var.replaceTitle"),
        kind: "info",
        okLabel: deps.t("var.replaceYes"),
        cancelLabel: deps.t("var.replaceNo"),
      });
    } catch {
      // A dialog that cannot be shown counts as "only this one".
      replaceAll = false;
    }
    if (!isLiveView(view) || !view.state.doc.eq(doc)) return;
  }

  const insert = `{{${name}}}`;
  const starts = replaceAll ? [from, ...hits].sort((a, b) => a - b) : [from];
  view.dispatch({
    changes: starts.map((at) => ({ from: at, to: at + selected.length, insert })),
    userEvent: "input.variable",
    scrollIntoView: true,
  });
  deps.setVar(deps.tabId, name, selected);
  view.focus();
}
