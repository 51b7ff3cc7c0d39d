import { markdownLanguage } from "@codemirror/lang-markdown";
import type { MarkdownParser } from "@lezer/markdown";
import { describe, expect, it } from "vitest";
import { boundedInlineSyntax, INLINE_SYNTAX_LIMIT } from "./markdownLimits";

const parser = (markdownLanguage.parser as MarkdownParser).configure(boundedInlineSyntax);

/** The top-level blocks with their range and the names of their direct children. */
function blocks(text: string) {
  const tree = parser.parse(text);
  const found: { name: string; from: number; to: number; inner: string[] }[] = [];
  const top = tree.topNode.firstChild;
  for (let node = top; node; node = node.nextSibling) {
    const inner: string[] = [];
    for (let child = node.firstChild; child; child = child.nextSibling) inner.push(child.name);
    found.push({ name: node.name, from: node.from, to: node.to, inner });
  }
  return found;
}

describe("Markdown parse limits", () => {
  const filler = (length: number) => "word ".repeat(Math.ceil(length / 5)).slice(0, length);

  it("a line at the limit keeps its inline syntax", () => {
    const line = `**bold** ${filler(INLINE_SYNTAX_LIMIT - 9)}`;
    expect(line.length).toBe(INLINE_SYNTAX_LIMIT);
    expect(blocks(line)).toMatchObject([{ name: "Paragraph", inner: ["StrongEmphasis"] }]);
  });

  it("a line beyond the limit is a plain paragraph; the lines around it parse as before", () => {
    const long = `**not bold** ${filler(INLINE_SYNTAX_LIMIT)}`;
    const text = `# Title\n**bold**\n${long}\n*after*`;
    const found = blocks(text);
    expect(found.map((b) => b.name)).toEqual([
      "ATXHeading1",
      "Paragraph",
      "Paragraph",
      "Paragraph",
    ]);
    expect(found[1]).toMatchObject({ inner: ["StrongEmphasis"] });
    expect(found[2]).toMatchObject({
      from: text.indexOf(long),
      to: text.indexOf(long) + long.length,
      inner: [],
    });
    expect(found[3]).toMatchObject({ inner: ["Emphasis"] });
  });

  it("a long heading line is a plain paragraph too", () => {
    expect(blocks(`# ${"*x* ".repeat(INLINE_SYNTAX_LIMIT / 2)}`)).toMatchObject([
      { name: "Paragraph", inner: [] },
    ]);
  });

  it("a long line inside a quote is plain inside the quote", () => {
    const text = `> ${"*x* ".repeat(INLINE_SYNTAX_LIMIT / 2)}`;
    const [quote] = blocks(text);
    expect(quote.name).toBe("Blockquote");
    expect(quote.inner).toEqual(["QuoteMark", "Paragraph"]);
  });

  it("a paragraph of many short lines ends before it passes the limit", () => {
    const lines = Array.from({ length: 5000 }, (_, i) => `line ${i} with *some* text`);
    const found = blocks(lines.join("\n"));
    expect(found.length).toBeGreaterThan(1);
    for (const block of found) {
      expect(block.name).toBe("Paragraph");
      expect(block.to - block.from).toBeLessThanOrEqual(INLINE_SYNTAX_LIMIT);
      expect(block.inner).toContain("Emphasis");
    }
    expect(found.at(-1)!.to).toBe(lines.join("\n").length);
  });
});
