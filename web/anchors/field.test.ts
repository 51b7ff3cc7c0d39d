// Linked ranges on editor state alone: how the anchors list starts, maps and protects its text.
import { toggleComment } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { EditorState, type TransactionSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import type { Anchor } from "../store";
import { contentRev } from "./contentRev";
import {
  anchorsField,
  flashAnchorField,
  hoveredAnchorField,
  initialAnchors,
  overlapsAnchor,
} from "./field";
import { anchorExtensions } from "./index";
import { taggedCommand } from "../editor/setup";

const ref = (base: string) => ({
  kind: "block" as const,
  srcId: "b1",
  title: "Rolle",
  rev: "1",
  base,
});
const linked = (from: number, to: number, base: string, id = "a1"): Anchor => ({
  id,
  from,
  to,
  ref: ref(base),
});

// "intro\n" | "LINKED BLOCK" (6..18) | "\nouter"
const DOC = "intro\nLINKED BLOCK\nouter";
const BLOCK = linked(6, 18, "LINKED BLOCK");

function stateWith(doc: string, anchors: Anchor[]) {
  return EditorState.create({ doc, extensions: anchorExtensions("t1", anchors) });
}

function apply(doc: string, anchors: Anchor[], spec: TransactionSpec) {
  const before = stateWith(doc, anchors);
  const after = before.update(spec).state;
  return {
    text: after.doc.toString(),
    anchors: after.field(anchorsField).map((a) => [a.from, a.to]),
    flashed: after.field(flashAnchorField),
    hovered: after.field(hoveredAnchorField),
    before,
    after,
  };
}

describe("contentRev", () => {
  it.each([
    ["", "811c9dc5:0"],
    ["abc", "1a47e90b:3"],
  ])("%j gives %s", (text, rev) => expect(contentRev(text)).toBe(rev));

  it("hashes a character outside the BMP as its two surrogates", () => {
    const astral = "\u{1F600}";
    expect(contentRev(astral)).toBe(contentRev("\uD83D\uDE00"));
    expect(contentRev(astral).endsWith(":2")).toBe(true);
    expect(contentRev("a")).not.toBe(contentRev("b"));
  });
});

describe("initial anchors", () => {
  const doc = EditorState.create({ doc: "Role text and more\n   \nend" }).doc;
  it.each<[string, Anchor, [number, number] | null]>([
    ["kept as stored", linked(0, 4, "Role"), [0, 4]],
    ["to beyond the text is clamped", { id: "i", from: 23, to: 99 }, [23, 26]],
    ["longer than its base and starting with it: cut to the base", linked(0, 9, "Role"), [0, 4]],
    ["longer than its base without starting with it: kept", linked(0, 9, "Xole"), [0, 9]],
    ["over blank text: dropped", { id: "i", from: 19, to: 22 }, null],
    ["empty: dropped", { id: "i", from: 5, to: 5 }, null],
    ["beyond the end: dropped", { id: "i", from: 40, to: 50 }, null],
  ])("%s", (_name, anchor, expected) => {
    const list = initialAnchors([anchor], doc);
    expect(list.map((a) => [a.from, a.to])[0] ?? null).toEqual(expected);
  });
});

describe("protection of linked text", () => {
  type Case = [string, TransactionSpec, boolean, string, number[][]];
  const typed = (at: number, insert: string, userEvent = "input.type"): TransactionSpec => ({
    changes: { from: at, insert },
    userEvent,
  });
  const cases: Case[] = [
    ["typing inside", typed(10, "x"), true, DOC, [[6, 18]]],
    [
      "typing inside, unmarked (an operation)",
      { changes: { from: 10, insert: "x" } },
      false,
      "intro\nLINKxED BLOCK\nouter",
      [[6, 19]],
    ],
    [
      "typing inside as undo",
      typed(10, "x", "undo"),
      false,
      "intro\nLINKxED BLOCK\nouter",
      [[6, 19]],
    ],
    ["a letter at the start of its line", typed(6, "x"), true, DOC, [[6, 18]]],
    [
      "Enter at the start of its line",
      typed(6, "\n", "input"),
      false,
      "intro\n\nLINKED BLOCK\nouter",
      [[7, 19]],
    ],
    ["a letter at its end", typed(18, "x"), true, DOC, [[6, 18]]],
    [
      "Enter at its end",
      typed(18, "\n", "input"),
      false,
      "intro\nLINKED BLOCK\n\nouter",
      [[6, 18]],
    ],
    [
      "Backspace joining the next line",
      { changes: { from: 18, to: 19 }, userEvent: "delete.backward" },
      true,
      DOC,
      [[6, 18]],
    ],
    [
      "Backspace joining the line before",
      { changes: { from: 5, to: 6 }, userEvent: "delete.backward" },
      true,
      DOC,
      [[6, 18]],
    ],
    [
      "deleting a part",
      { changes: { from: 6, to: 12 }, userEvent: "delete.selection" },
      true,
      DOC,
      [[6, 18]],
    ],
    [
      "cutting a part",
      { changes: { from: 8, to: 20 }, userEvent: "delete.cut" },
      true,
      DOC,
      [[6, 18]],
    ],
    ["pasting inside", typed(12, "pasted", "input.paste"), true, DOC, [[6, 18]]],
    ["dropping text inside", typed(12, "dropped", "input.drop"), true, DOC, [[6, 18]]],
    [
      "moving dragged text inside",
      {
        changes: [
          { from: 0, to: 5 },
          { from: 12, insert: "intro" },
        ],
        userEvent: "move.drop",
      },
      true,
      DOC,
      [[6, 18]],
    ],
    [
      "formatting inside",
      {
        changes: [
          { from: 6, insert: "**" },
          { from: 12, insert: "**" },
        ],
        userEvent: "input.format",
      },
      true,
      DOC,
      [[6, 18]],
    ],
    [
      "deleting exactly the range",
      { changes: { from: 6, to: 18 }, userEvent: "delete.selection" },
      false,
      "intro\n\nouter",
      [],
    ],
    [
      "deleting it with text around it",
      { changes: { from: 3, to: 21 }, userEvent: "delete.selection" },
      false,
      "intter",
      [],
    ],
    [
      "pasting over exactly the range, ending with a line break",
      { changes: { from: 6, to: 18, insert: "new text\n" }, userEvent: "input.paste" },
      false,
      "intro\nnew text\n\nouter",
      [[6, 15]],
    ],
    [
      "pasting over exactly the range",
      { changes: { from: 6, to: 18, insert: "new" }, userEvent: "input.paste" },
      false,
      "intro\nnew\nouter",
      [[6, 9]],
    ],
    ["typing in the line before", typed(2, "x"), false, "inxtro\nLINKED BLOCK\nouter", [[7, 19]]],
    ["typing in the line after", typed(20, "x"), false, "intro\nLINKED BLOCK\noxuter", [[6, 18]]],
  ];

  it.each(cases)("%s", (_name, spec, refused, text, anchors) => {
    const result = apply(DOC, [BLOCK], spec);
    expect(result.text).toBe(text);
    expect(result.anchors).toEqual(anchors);
    expect(result.flashed).toBe(refused ? "a1" : null);
    expect(result.hovered).toBe(refused ? "a1" : null);
    if (refused) expect(result.after.field(anchorsField)).toBe(result.before.field(anchorsField));
  });

  it("deleting the linked text but its blanks ends the range", () => {
    const result = apply("x\nword   \ny", [linked(2, 9, "word   ")], {
      changes: { from: 2, to: 6 },
      userEvent: "delete.selection",
    });
    expect(result).toMatchObject({ text: "x\n   \ny", anchors: [], flashed: null });
  });

  it("an image anchor accepts every edit", () => {
    const image: Anchor = { id: "img", from: 6, to: 18 };
    for (const spec of [
      typed(10, "x"),
      typed(6, "x"),
      { changes: { from: 18, to: 19 }, userEvent: "delete.backward" },
    ]) {
      const result = apply(DOC, [image], spec);
      expect(result.flashed).toBeNull();
      expect(result.text).not.toBe(DOC);
    }
  });

  it("toggling a comment and indenting are examined like typing", () => {
    const state = EditorState.create({
      doc: DOC,
      selection: { anchor: 8 },
      extensions: [markdown(), anchorExtensions("t1", [BLOCK])],
    });
    let next = state;
    const ran = taggedCommand(
      toggleComment,
      "input.comment",
    )({
      state,
      dispatch: (tr) => (next = tr.state),
    });
    expect(ran).toBe(true);
    expect(next.doc.toString()).toBe(DOC);
    expect(next.field(flashAnchorField)).toBe("a1");

    // Outside the range the command works as before.
    const outside = state.update({ selection: { anchor: 2 } }).state;
    taggedCommand(
      toggleComment,
      "input.comment",
    )({ state: outside, dispatch: (tr) => (next = tr.state) });
    expect(next.doc.toString()).toBe("<!-- intro -->\nLINKED BLOCK\nouter");
    expect(next.field(anchorsField).map((a) => [a.from, a.to])).toEqual([[15, 27]]);
  });
});

describe("overlapsAnchor", () => {
  const state = stateWith(DOC, [BLOCK]);
  it.each([
    [6, 6, false],
    [18, 18, false],
    [7, 7, true],
    [0, 6, false],
    [0, 7, true],
    [18, 24, false],
    [17, 24, true],
  ])("[%i, %i) gives %s", (from, to, expected) => {
    expect(overlapsAnchor(state, from, to)).toBe(expected);
  });
});
