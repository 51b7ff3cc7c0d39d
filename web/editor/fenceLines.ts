/**
 * The starts of the lines that begin with a code fence, kept up to date through each change,
 * so that whether the cursor lies in a fenced block (an odd number of fence lines above it)
 * costs a search instead of a walk over every line before it.
 */
import { StateField, type EditorState, type Text } from "@codemirror/state";

const FENCE = "```";

function fenceStarts(doc: Text, fromLine: number, toLine: number): number[] {
  const starts: number[] = [];
  let at = doc.line(fromLine).from;
  for (const text of doc.iterLines(fromLine, toLine + 1)) {
    if (text.startsWith(FENCE)) starts.push(at);
    at += text.length + 1;
  }
  return starts;
}

export const fenceLinesField = StateField.define<readonly number[]>({
  create: (state) => fenceStarts(state.doc, 1, state.doc.lines),
  update(starts, tr) {
    if (!tr.docChanged) return starts;
    const doc = tr.state.doc;
    let low = doc.length;
    let high = 0;
    tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
      low = Math.min(low, fromB);
      high = Math.max(high, toB);
    });
    const first = doc.lineAt(low);
    const last = doc.lineAt(high);
    // Lines outside the changed ones keep their text; only their places move.
    const kept = starts
      .map((start) => tr.changes.mapPos(start, -1))
      .filter((start) => start < first.from || start > last.to);
    const fresh = fenceStarts(doc, first.number, last.number);
    const before = kept.filter((start) => start < first.from);
    const after = kept.filter((start) => start > last.to);
    return [...before, ...fresh, ...after];
  },
});

/** The number of fence lines that start before `pos`. */
export function fenceLinesBefore(state: EditorState, pos: number): number {
  const starts = state.field(fenceLinesField, false);
  if (!starts)
    return fenceStarts(state.doc, 1, state.doc.lineAt(pos).number).filter((s) => s < pos).length;
  let low = 0;
  let high = starts.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (starts[mid] < pos) low = mid + 1;
    else high = mid;
  }
  return low;
}
