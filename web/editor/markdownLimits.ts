/**
 * Bounds on the Markdown parse. The parser reads a paragraph's inline syntax in one go, which
 * the editor cannot interrupt: a single line of 50 MB kept the page busy for seconds at load
 * and again after every keystroke. Longer stretches are therefore left as plain paragraphs.
 */
import type { MarkdownConfig } from "@lezer/markdown";

/** Paragraphs up to this many code units get their inline syntax (about 20 ms of parsing). */
export const INLINE_SYNTAX_LIMIT = 100_000;

/** A line or paragraph beyond the limit is a plain paragraph; shorter ones parse as before. */
export const boundedInlineSyntax: MarkdownConfig = {
  parseBlock: [
    {
      name: "LongLine",
      // After the quotes, lists and code blocks, which hold no inline syntax themselves, and
      // before the headings, which would read a long line's inline syntax.
      before: "ATXHeading",
      parse(cx, line) {
        if (line.text.length - line.pos <= INLINE_SYNTAX_LIMIT) return false;
        cx.addElement(
          cx.elt("Paragraph", cx.lineStart + line.pos, cx.lineStart + line.text.length),
        );
        cx.nextLine();
        return true;
      },
      // A paragraph ends before the line that would take it over the limit.
      endLeaf: (_cx, line, leaf) =>
        leaf.content.length + 1 + line.text.length - line.pos > INLINE_SYNTAX_LIMIT,
    },
  ],
};
