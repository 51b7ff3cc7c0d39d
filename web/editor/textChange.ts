/**
 * The smallest single change that turns one text into another: the common prefix and suffix
 * stay, only the middle is replaced. Used to bring an outside change of a tab's text into its
 * editor without replacing the whole document (which would lose selection and history).
 */
import { lineDiff } from "./diff";

export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** The change from `before` to `after`, or null when they are equal. */
export function textChange(before: string, after: string): TextChange | null {
  if (before === after) return null;
  const shorter = Math.min(before.length, after.length);
  let prefix = 0;
  while (prefix < shorter && before.charCodeAt(prefix) === after.charCodeAt(prefix)) prefix++;
  // Never split a surrogate pair: the change then starts at the pair.
  if (prefix > 0 && isHighSurrogate(before.charCodeAt(prefix - 1))) prefix--;
  let suffix = 0;
  const room = shorter - prefix;
  while (
    suffix < room &&
    before.charCodeAt(before.length - 1 - suffix) === after.charCodeAt(after.length - 1 - suffix)
  ) {
    suffix++;
  }
  if (suffix > 0 && isLowSurrogate(before.charCodeAt(before.length - suffix))) suffix--;
  return {
    from: prefix,
    to: before.length - suffix,
    insert: after.slice(prefix, after.length - suffix),
  };
}

/**
 * The change from `before` to `after` as the replaced runs of lines only: the stretches of
 * lines both texts share stay untouched, so whatever is anchored in them (linked ranges, the
 * selection) keeps its place. The common prefix and suffix go first, so only the middle is
 * compared line by line.
 */
export function textChanges(before: string, after: string): TextChange[] {
  const outer = textChange(before, after);
  if (!outer) return [];
  const oldMiddle = before.slice(outer.from, outer.to);
  const newMiddle = outer.insert;
  if (!oldMiddle.includes("\n")) return [outer];

  const oldLines = oldMiddle.split("\n");
  const newLines = newMiddle.split("\n");
  const starts: number[] = [];
  for (let k = 0, at = 0; k < oldLines.length; at += oldLines[k].length + 1, k++) starts.push(at);
  const endOf = (k: number) => starts[k] + oldLines[k].length;

  const changes: TextChange[] = [];
  const run = (i0: number, i1: number, j0: number, j1: number) => {
    const added = newLines.slice(j0, j1).join("\n");
    let change: TextChange;
    if (i0 < i1 && j0 < j1) change = { from: starts[i0], to: endOf(i1 - 1), insert: added };
    else if (i0 < i1) {
      // Lines removed: with the line break after them, or before them at the end.
      change =
        i1 < oldLines.length
          ? { from: starts[i0], to: starts[i1], insert: "" }
          : { from: endOf(i0 - 1), to: endOf(i1 - 1), insert: "" };
    } else {
      change =
        i0 < oldLines.length
          ? { from: starts[i0], to: starts[i0], insert: added + "\n" }
          : { from: oldMiddle.length, to: oldMiddle.length, insert: "\n" + added };
    }
    changes.push({
      from: outer.from + change.from,
      to: outer.from + change.to,
      insert: change.insert,
    });
  };

  let i = 0;
  let j = 0;
  let runStart: [number, number] | null = null;
  for (const op of lineDiff(oldMiddle, newMiddle)) {
    if (op.kind === "same") {
      if (runStart) run(runStart[0], i, runStart[1], j);
      runStart = null;
      i++;
      j++;
      continue;
    }
    runStart ??= [i, j];
    if (op.kind === "del") i++;
    else j++;
  }
  if (runStart) run(runStart[0], i, runStart[1], j);
  return changes;
}
