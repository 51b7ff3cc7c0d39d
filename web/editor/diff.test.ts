import { describe, expect, it } from "vitest";
import { diffHasChanges, diffWithContext, lineDiff, type DiffOp } from "./diff";

const same = (text: string): DiffOp => ({ kind: "same", text });
const del = (text: string): DiffOp => ({ kind: "del", text });
const add = (text: string): DiffOp => ({ kind: "add", text });
const gap = (hidden: number): DiffOp => ({ kind: "gap", hidden });
const numbered = (count: number, from = 1) =>
  Array.from({ length: count }, (_, k) => `line ${k + from}`);

describe("lineDiff", () => {
  it.each<[string, string, string, DiffOp[]]>([
    ["identical texts", "a\nb", "a\nb", [same("a"), same("b")]],
    ["identical empty texts", "", "", [same("")]],
    ["a line break added at the end", "a", "a\n", [same("a"), add("")]],
    ["empty old text", "", "x", [del(""), add("x")]],
    ["swapped lines, deletion first", "a\nb", "b\na", [del("a"), same("b"), add("a")]],
    ["insertion at the start", "b\nc", "a\nb\nc", [add("a"), same("b"), same("c")]],
    ["insertion at the end", "a\nb", "a\nb\nc", [same("a"), same("b"), add("c")]],
    ["insertions at both ends", "b", "a\nb\nc", [add("a"), same("b"), add("c")]],
    ["removals at both ends", "a\nb\nc", "b", [del("a"), same("b"), del("c")]],
    ["an empty line against none", "a\n\nb", "a\nb", [same("a"), del(""), same("b")]],
    ["case matters", "A", "a", [del("A"), add("a")]],
    [
      "CR LF against LF",
      "a\r\nb\r\nc",
      "a\nb\nc",
      [del("a\r"), del("b\r"), add("a"), add("b"), same("c")],
    ],
    [
      "replace inside",
      "p\nx\ny\ns",
      "p\ny\nz\ns",
      [same("p"), del("x"), same("y"), add("z"), same("s")],
    ],
  ])("%s", (_label, before, after, ops) => {
    expect(lineDiff(before, after)).toEqual(ops);
  });

  it("keeps both texts readable from its rows", () => {
    const before = "one\ntwo\nthree\nfour\nfive\nsix";
    const after = "zero\ntwo\nthree and more\nfour\nsix\nseven";
    const ops = lineDiff(before, after);
    const read = (kinds: string[]) =>
      ops.flatMap((op) => (kinds.includes(op.kind) && "text" in op ? [op.text] : [])).join("\n");
    expect(read(["same", "del"])).toBe(before);
    expect(read(["same", "add"])).toBe(after);
  });

  it("compares a 2,000 by 2,000 middle line by line", () => {
    const before = numbered(2000).join("\n");
    const after = numbered(2000)
      .map((line, k) => (k % 50 === 0 ? `${line} changed` : line))
      .join("\n");
    const ops = lineDiff(before, after);
    expect(ops.filter((op) => op.kind === "del")).toHaveLength(40);
    expect(ops.filter((op) => op.kind === "add")).toHaveLength(40);
    expect(ops.filter((op) => op.kind === "same")).toHaveLength(1960);
  });

  it("gives up on a middle above 4,000,000 cells: all removed, then all added", () => {
    const before = ["head", ...numbered(2001, 1), "tail"].join("\n");
    const after = ["head", ...numbered(2000, 5000), "tail"].join("\n");
    const ops = lineDiff(before, after);
    expect(ops[0]).toEqual(same("head"));
    expect(ops.slice(1, 2002).every((op) => op.kind === "del")).toBe(true);
    expect(ops.slice(2002, 4002).every((op) => op.kind === "add")).toBe(true);
    expect(ops.slice(4002)).toEqual([same("tail")]);
  });
});

describe("diffWithContext", () => {
  it("folds far unchanged rows into gaps", () => {
    const before = numbered(10).join("\n");
    const after = numbered(10)
      .map((line, k) => (k === 5 ? "new" : line))
      .join("\n");
    const ops = lineDiff(before, after);
    expect(ops).toEqual([
      ...numbered(5).map(same),
      del("line 6"),
      add("new"),
      ...numbered(4, 7).map(same),
    ]);
    expect(diffWithContext(ops)).toEqual([
      gap(3),
      same("line 4"),
      same("line 5"),
      del("line 6"),
      add("new"),
      same("line 7"),
      same("line 8"),
      gap(2),
    ]);
  });

  it.each([
    [4, [del("x"), ...Array(4).fill(same("s")), add("y")]],
    [5, [del("x"), same("s"), same("s"), gap(1), same("s"), same("s"), add("y")]],
    [7, [del("x"), same("s"), same("s"), gap(3), same("s"), same("s"), add("y")]],
  ])("two changes with %i unchanged rows between", (between, result) => {
    const ops = [del("x"), ...Array(between).fill(same("s")), add("y")];
    expect(diffWithContext(ops)).toEqual(result);
  });

  it("leaves an unchanged list as one gap and an empty list empty", () => {
    expect(diffWithContext([same("a"), same("b")])).toEqual([gap(2)]);
    expect(diffWithContext([])).toEqual([]);
  });
});

describe("diffHasChanges", () => {
  it.each([
    ["unchanged rows only", [same("a")], false],
    ["no rows", [], false],
    ["an added row", [same("a"), add("b")], true],
    ["a removed row", [del("a")], true],
  ])("%s: %s", (_label, ops, result) => {
    expect(diffHasChanges(ops as DiffOp[])).toBe(result);
  });
});
