/** Questions about the editor's main selection that toolbar, menu and commands share. */
import type { EditorState } from "@codemirror/state";
import { anchorsOf } from "../anchors/field";
import { touchesVar } from "./vars";

/** The main selection lies wholly inside a linked range (its edges count). */
export function insideLinkedRange(state: EditorState): boolean {
  const { from, to } = state.selection.main;
  return anchorsOf(state).some((a) => a.ref !== undefined && a.from <= from && to <= a.to);
}

/** Whether [from, to) touches a variable, read from the lines it spans only. */
export function selectionTouchesVar(state: EditorState, from: number, to: number): boolean {
  const start = state.doc.lineAt(from).from;
  const end = state.doc.lineAt(to).to;
  return touchesVar(state.sliceDoc(start, end), from - start, to - start);
}
