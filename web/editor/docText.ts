import type { ChangeSet, Text } from "@codemirror/state";

/**
 * An editor document as one string, kept up to date by splicing each change into the last
 * string instead of joining the whole document again: in a long text a keystroke then costs
 * a copy, not a walk over every line.
 */
export class DocText {
  private doc: Text | null = null;
  private text = "";

  /** Takes `text` as the string of `doc` when it plainly is (same length, no carriage return). */
  seed(doc: Text, text: string): void {
    if (text.length === doc.length && !text.includes("\r")) {
      this.doc = doc;
      this.text = text;
    }
  }

  /** The string of `doc`; `changes` turn `from` into it, which is used when `from` is the last. */
  of(doc: Text, from?: Text, changes?: ChangeSet): string {
    if (doc === this.doc) return this.text;
    const connects =
      from !== undefined &&
      from === this.doc &&
      changes !== undefined &&
      changes.length === from.length &&
      changes.newLength === doc.length;
    const text = connects ? splice(this.text, changes) : doc.toString();
    this.doc = doc;
    this.text = text;
    return text;
  }
}

function splice(text: string, changes: ChangeSet): string {
  const parts: string[] = [];
  let at = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    parts.push(text.slice(at, fromA), inserted.toString());
    at = toA;
  });
  parts.push(text.slice(at));
  return parts.join("");
}
