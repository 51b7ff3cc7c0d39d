import { EditorState, Text, type ChangeSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { DocText } from "./docText";

/** A small deterministic generator, so a failure can be replayed. */
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
}

describe("DocText", () => {
  it("follows every kind of edit exactly", () => {
    const next = random(7);
    const pieces = ["x", "\n", "{{a}}", "ab\ncd", "", "😀", "\n\n"];
    let state = EditorState.create({ doc: "one\ntwo {{v}}\nthree" });
    const text = new DocText();
    text.seed(state.doc, "one\ntwo {{v}}\nthree");
    for (let step = 0; step < 400; step++) {
      const length = state.doc.length;
      const changes: ChangeSpec[] = [];
      // One to three changes per transaction, in order, not overlapping.
      let at = 0;
      for (let k = Math.floor(next() * 3); k >= 0 && at <= length; k--) {
        const from = at + Math.floor(next() * (length - at + 1));
        const to = Math.min(length, from + Math.floor(next() * 4));
        changes.push({ from, to, insert: pieces[Math.floor(next() * pieces.length)] });
        at = to + 1;
      }
      const tr = state.update({ changes });
      expect(text.of(tr.state.doc, state.doc, tr.changes)).toBe(tr.state.doc.toString());
      state = tr.state;
    }
  });

  it.each([
    ["a text with a carriage return is not taken as it is", "a\rb", "a\nb"],
    ["a text of another length is not taken", "abc", "ab"],
  ])("%s", (_label, seeded, doc) => {
    const text = new DocText();
    const d = Text.of(doc.split("\n"));
    text.seed(d, seeded);
    expect(text.of(d)).toBe(doc);
  });

  it("joins the document again when the changes do not start from the last string", () => {
    const text = new DocText();
    const first = EditorState.create({ doc: "abc" });
    text.seed(first.doc, "abc");
    const other = EditorState.create({ doc: "zzz" });
    const tr = other.update({ changes: { from: 0, insert: "y" } });
    expect(text.of(tr.state.doc, other.doc, tr.changes)).toBe("yzzz");
    expect(text.of(tr.state.doc)).toBe("yzzz");
  });
});
