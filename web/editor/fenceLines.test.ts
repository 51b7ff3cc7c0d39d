import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { fenceLinesBefore, fenceLinesField } from "./fenceLines";

const naive = (text: string, pos: number) => {
  let n = 0;
  for (let at = 0; at < pos; at = text.indexOf("\n", at) + 1 || Infinity)
    if (text.startsWith("```", at)) n++;
  return n;
};

describe("fence lines", () => {
  it("follow random edits", () => {
    let seed = 11;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pieces = ["```", "```js\n", "\n", "text", "``", "`", "a\n```\nb"];
    let state = EditorState.create({ doc: "```\ncode\n```\nplain", extensions: fenceLinesField });
    for (let k = 0; k < 400; k++) {
      const length = state.doc.length;
      const from = random(length + 1);
      const to = Math.min(length, from + random(6));
      state = state.update({ changes: { from, to, insert: pieces[random(pieces.length)] } }).state;
      const text = state.doc.toString();
      const pos = random(text.length + 1);
      const lineStart = state.doc.lineAt(pos).from;
      expect(fenceLinesBefore(state, lineStart)).toBe(naive(text, lineStart));
    }
  });
});
