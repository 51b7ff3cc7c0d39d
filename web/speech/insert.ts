/** Where a transcript goes: trimmed, with a blank before and after where the text needs one. */

// No blank is added before these: closing punctuation and quotation marks.
const closing = new Set([".", ",", ";", ":", "!", "?", ")", "]", "}", "»", "\u201D", '"', "'"]);

const isBlank = (character: string) => /\s/.test(character);

export interface DictationChange {
  from: number;
  to: number;
  insert: string;
}

export function insertDictation(
  doc: string,
  from: number,
  to: number,
  text: string,
): DictationChange {
  const trimmed = text.trim();
  const before = from > 0 ? doc[from - 1] : undefined;
  const after = to < doc.length ? doc[to] : undefined;
  const prefix = before !== undefined && !isBlank(before) ? " " : "";
  const suffix = after !== undefined && !isBlank(after) && !closing.has(after) ? " " : "";
  return { from, to, insert: prefix + trimmed + suffix };
}
