import { defaultHighlightStyle, ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { Tree, TreeCursor } from "@lezer/common";
import { highlightTree } from "@lezer/highlight";
import { afterEach, describe, expect, it, vi } from "vitest";
import { markdownMode } from "./setup";

const pieces = [
  "Paragraph with **bold**, {{name}} and plain words.\nA second line.",
  "- item one\n- item two\n  continued",
  "```\nconst x = 1;\n\nconsole.log(x);\n```",
  "# Heading",
  "> a quote\n> goes on",
  "1. first\n2. second",
  "    indented code\n\n    more code",
  "Setext heading\n---",
];
const longText = Array.from({ length: 8000 }, (_, k) => pieces[k % pieces.length]).join("\n\n");

/** Every named node of the tree with its range, in document order. */
function nodes(tree: Tree): string {
  const out: string[] = [];
  tree.iterate({ enter: (node) => void out.push(`${node.name} ${node.from}-${node.to}`) });
  return out.join("\n");
}

function parsed(doc: string) {
  const state = EditorState.create({ doc, extensions: markdownMode() });
  ensureSyntaxTree(state, doc.length, 1e9);
  return state;
}

describe("editing a long Markdown text", () => {
  afterEach(() => vi.restoreAllMocks());

  it("takes the blocks before the edit from the last tree in a few pieces", () => {
    let state = parsed(longText);
    // The document node is built from the pieces taken and the blocks parsed again.
    const built: number[] = [];
    const balance = Tree.prototype.balance;
    vi.spyOn(Tree.prototype, "balance").mockImplementation(function (this: Tree, config) {
      if (this.type.name === "Document") built.push(this.children.length);
      return balance.call(this, config);
    });
    for (let k = 0; k < 5; k++) {
      const at = Math.floor(state.doc.length / 2) + k;
      state = state.update({ changes: { from: at, insert: "x" } }).state;
      ensureSyntaxTree(state, state.doc.length, 1e9);
    }
    expect(built.length).toBeGreaterThan(0);
    // Before, each keystroke took the 4,000 blocks before it one by one.
    expect(Math.max(...built)).toBeLessThan(200);
  });

  it.each([
    ["typing a letter", "x"],
    ["breaking a line", "\n"],
    ["opening a fence", "\n```\n"],
    ["starting a list", "\n\n- "],
    ["starting a quote", "\n> "],
    ["an underline", "\n---\n"],
    ["indenting", "\n\n    "],
  ])("gives the tree a fresh parse gives: %s", (_name, insert) => {
    let state = parsed(longText);
    for (const share of [0.5, 0.1, 0.9, 0.5]) {
      const at = Math.floor(state.doc.length * share);
      state = state.update({ changes: { from: at, insert } }).state;
      ensureSyntaxTree(state, state.doc.length, 1e9);
    }
    const fresh = parsed(state.doc.toString());
    expect(nodes(ensureSyntaxTree(state, state.doc.length, 1e9)!)).toBe(
      nodes(ensureSyntaxTree(fresh, fresh.doc.length, 1e9)!),
    );
  });

  it("highlights a range by going down to it, with the spans of the whole text cut to it", () => {
    const tree = ensureSyntaxTree(parsed(longText), longText.length, 1e9)!;
    const spans = (from: number, to: number) => {
      const out: string[] = [];
      highlightTree(
        tree,
        defaultHighlightStyle,
        (a, b, style) => void out.push(`${a}-${b} ${style}`),
        from,
        to,
      );
      return out;
    };
    const whole = spans(0, longText.length).map((span) => {
      const space = span.indexOf(" ");
      const [range, style] = [span.slice(0, space), span.slice(space + 1)];
      const [a, b] = range.split("-").map(Number);
      return { a, b, style };
    });
    const steps = vi.spyOn(TreeCursor.prototype, "nextSibling");
    for (const share of [0, 0.3, 0.5, 0.97]) {
      const from = Math.floor(longText.length * share);
      const to = from + 3000;
      steps.mockClear();
      const cut = spans(from, to);
      // Before, it stepped over every block before the range.
      expect(steps.mock.calls.length).toBeLessThan(1000);
      expect(cut).toEqual(
        whole
          .filter(({ a, b }) => b > from && a < to)
          .map(({ a, b, style }) => `${Math.max(a, from)}-${Math.min(b, to)} ${style}`),
      );
    }
  });
});
