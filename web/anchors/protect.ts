/**
 * Protection of linked text: an edit by the user (typing, paste, drop, cut, deletion, moving
 * lines, and every feature that marks its change as input) may not change a linked range in
 * part. Removing or replacing a range as a whole is allowed; image anchors accept every edit.
 */
import { EditorState, Prec, type ChangeSet, type Text, type Transaction } from "@codemirror/state";
import type { Anchor } from "../store";
import { anchorsOf, flashAnchorEffect, hoverAnchorEffect, mapRange, touches } from "./field";

const hasText = (text: string) => /\S/.test(text);

/** The user-event families the protection examines. */
export function isCheckedEdit(tr: Transaction): boolean {
  return tr.isUserEvent("input") || tr.isUserEvent("delete") || tr.isUserEvent("move");
}

/** Whether [from, to) starts at a line start and ends at a line end, or just after a line break. */
export function coversWholeLines(doc: Text, from: number, to: number): boolean {
  const startsLine = from === 0 || doc.sliceString(from - 1, from) === "\n";
  const endsLine =
    to === doc.length ||
    doc.sliceString(to, to + 1) === "\n" ||
    doc.sliceString(to - 1, to) === "\n";
  return startsLine && endsLine;
}

/** A change that alters the anchor's text in part: inside it, or leaving linked text beside it. */
function changesInPart(anchor: Anchor, changes: ChangeSet, doc: Text): boolean {
  let partial = false;
  changes.iterChanges((a, b) => {
    if (partial) return;
    if (a === b) {
      partial = anchor.from < a && a < anchor.to;
      return;
    }
    if (a < anchor.to && b > anchor.from) {
      const before = doc.sliceString(anchor.from, Math.max(anchor.from, Math.min(a, anchor.to)));
      const after = doc.sliceString(Math.min(anchor.to, Math.max(b, anchor.from)), anchor.to);
      partial = hasText(before) || hasText(after);
    }
  });
  return partial;
}

/** A change that joins a linked block with the text beside it, so it no longer has lines of its own. */
function breaksLines(anchor: Anchor, changes: ChangeSet, oldDoc: Text, newDoc: Text): boolean {
  if (!coversWholeLines(oldDoc, anchor.from, anchor.to)) return false;
  const range = mapRange(anchor.from, anchor.to, changes);
  // Gone or blank: the text was deleted as a whole, which is allowed.
  if (!range || !hasText(newDoc.sliceString(range.from, range.to))) return false;
  return !coversWholeLines(newDoc, range.from, range.to);
}

/**
 * The linked anchor a change would alter in part, or null when the change may pass. Only
 * anchors the change reaches (their edges and the characters just outside them included)
 * are looked at, so a keystroke elsewhere costs one comparison per anchor.
 */
export function refusedAnchor(
  anchors: readonly Anchor[],
  changes: ChangeSet,
  oldDoc: Text,
  newDoc: Text,
): Anchor | null {
  const reached = anchors.filter(
    (a) => a.ref !== undefined && touches(changes, Math.max(0, a.from - 1), a.to + 1),
  );
  return (
    reached.find((a) => changesInPart(a, changes, oldDoc)) ??
    reached.find((a) => breaksLines(a, changes, oldDoc, newDoc)) ??
    null
  );
}

/**
 * Replaces a refused edit by one that changes nothing and shows the warning on the range.
 * It runs after every other filter, so it sees the edit as it would be applied.
 */
export const protectLinkedFilter = Prec.highest(
  EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || !isCheckedEdit(tr)) return tr;
    const anchors = anchorsOf(tr.startState);
    if (anchors.length === 0) return tr;
    const refused = refusedAnchor(anchors, tr.changes, tr.startState.doc, tr.newDoc);
    if (!refused) return tr;
    return { effects: [hoverAnchorEffect.of(refused.id), flashAnchorEffect.of(refused.id)] };
  }),
);
