// Markdown formatting as a case table: the text with the selection marked as [ and ] (a cursor
// as |), the kind, and the text with the selection after the command.
import { describe, expect, it } from "vitest";
import { activeFormats, applyFormat, formatRange, type FormatKind } from "./format";

function parse(marked: string): { text: string; from: number; to: number } {
  const cursor = marked.indexOf("|");
  if (cursor >= 0) return { text: marked.replace("|", ""), from: cursor, to: cursor };
  const from = marked.indexOf("[");
  const to = marked.indexOf("]") - 1;
  return { text: marked.replace("[", "").replace("]", ""), from, to };
}

function show(text: string, anchor: number, head: number): string {
  const [from, to] = anchor <= head ? [anchor, head] : [head, anchor];
  if (from === to) return text.slice(0, from) + "|" + text.slice(from);
  return text.slice(0, from) + "[" + text.slice(from, to) + "]" + text.slice(to);
}

function format(marked: string, kind: FormatKind): string {
  const { text, from, to } = parse(marked);
  const edit = applyFormat(text, from, to, kind);
  return show(text.slice(0, edit.from) + edit.insert + text.slice(edit.to), edit.anchor, edit.head);
}

describe("applyFormat", () => {
  it.each<[string, FormatKind, string]>([
    // inline: unwrap around the selection, the cursor staying with its letter
    ["a |**bold** b", "bold", "a |bold b"],
    ["a **bo|ld** b", "bold", "a bo|ld b"],
    ["a **b|old** b", "bold", "a b|old b"],
    ["a **bold*|* b", "bold", "a bold| b"],
    ["a **bold**| b", "bold", "a bold| b"],
    ["a [**bold**] b", "bold", "a [bold] b"],
    // inline: an empty pair comes and goes
    ["plain |text", "bold", "plain **|**text"],
    ["plain **|**text", "bold", "plain |text"],
    ["x **|** y", "italic", "x ***|*** y"],
    ["x *|* y", "italic", "x | y"],
    // inline: wrap
    ["[# Title]", "bold", "# **[Title]**"],
    ["[- item]", "italic", "- *[item]*"],
    ["say [ word ] now", "bold", "say  **[word]**  now"],
    ["[one\ntwo]", "bold", "**[one\ntwo]**"],
    ["**bold [word] here**", "italic", "**bold *[word]* here**"],
    ["a [`x`] b", "code", "a [x] b"],
    ["a [**x**] b", "italic", "a *[**x**]* b"],
    ["[   ]", "bold", "**|**   "],
    // headings
    ["# Ti|tle", "h2", "## Ti|tle"],
    ["## Ti|tle", "h2", "Ti|tle"],
    ["#### Deep|", "h1", "# Deep|"],
    ["|", "h1", "|# "],
    ["|Title", "h1", "|# Title"],
    ["#|# Title", "h1", "# |Title"],
    // lists
    ["[a\n\nb]", "ul", "[- a\n\n- b]"],
    ["[- a\n\n- b]", "ul", "[a\n\nb]"],
    ["- [a\n- b]", "ol", "1. [a\n2. b]"],
    ["  it|em", "ol", "  1. it|em"],
    ["  - it|em", "ul", "  it|em"],
    // quotes
    ["[> q\nplain]", "quote", "[> q\n> plain]"],
    ["[> q\n> plain]", "quote", "[q\nplain]"],
    // a selection ending after a line break leaves the next line alone
    ["[one\n]two", "h1", "[# one\n]two"],
    // code blocks
    ["co|de", "codeblock", "code\n```\n|\n```"],
    ["a\n|\nb", "codeblock", "a\n```\n|\n```\nb"],
    ["[one\ntwo]", "codeblock", "```\n[one\ntwo]\n```"],
    ["```js\nin|side\n```", "codeblock", "[inside]"],
    ["[```\nx\n```]", "codeblock", "[x]"],
  ])("%j with %s gives %j", (marked, kind, expected) => {
    expect(format(marked, kind)).toBe(expected);
  });

  it("swaps a backward selection first", () => {
    const forward = applyFormat("say word now", 4, 8, "bold");
    expect(applyFormat("say word now", 8, 4, "bold")).toEqual(forward);
  });
});

describe("activeFormats", () => {
  it.each<[string, FormatKind[]]>([
    ["# Ti|tle", ["h1"]],
    ["### Ti|tle", ["h3"]],
    ["#### Ti|tle", []],
    ["- it|em", ["ul"]],
    ["3) it|em", ["ol"]],
    ["> q|uote", ["quote"]],
    ["a **bo|ld** b", ["bold"]],
    ["a *it|al* b", ["italic"]],
    ["a **bold** *b|* c", ["italic"]],
    ["a `co|de` b", ["code"]],
    ["```\nco|de\n```", ["codeblock"]],
    ["```\ncode\n```\nou|t", []],
    ["a **[bold\nnext]** b", []],
  ])("%j has %j", (marked, kinds) => {
    const { text, from, to } = parse(marked);
    expect([...activeFormats(text, from, to)].sort()).toEqual([...kinds].sort());
  });
});

describe("formatRange", () => {
  it("is the selection for inline kinds and the whole lines otherwise", () => {
    const text = "one\ntwo\nthree";
    expect(formatRange(text, 5, 6, "bold")).toEqual({ from: 5, to: 6 });
    expect(formatRange(text, 5, 10, "h1")).toEqual({ from: 4, to: 13 });
    expect(formatRange(text, 0, 4, "ul")).toEqual({ from: 0, to: 3 });
  });
});
