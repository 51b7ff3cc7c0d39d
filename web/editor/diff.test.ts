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

  // The rows as the plain cell table gives them: L filled backwards, ties to the deletion.
  function tableDiff(a: string[], b: string[]): DiffOp[] {
    const w = b.length + 1;
    const L = new Uint32Array((a.length + 1) * w);
    for (let i = a.length - 1; i >= 0; i--)
      for (let j = b.length - 1; j >= 0; j--)
        L[i * w + j] =
          a[i] === b[j]
            ? L[(i + 1) * w + j + 1] + 1
            : Math.max(L[(i + 1) * w + j], L[i * w + j + 1]);
    const ops: DiffOp[] = [];
    let i = 0;
    let j = 0;
    while (i < a.length && j < b.length) {
      if (a[i] === b[j]) {
        ops.push(same(a[i++]));
        j++;
      } else if (L[(i + 1) * w + j] >= L[i * w + j + 1]) ops.push(del(a[i++]));
      else ops.push(add(b[j++]));
    }
    while (i < a.length) ops.push(del(a[i++]));
    while (j < b.length) ops.push(add(b[j++]));
    return ops;
  }

  it("gives the rows of the plain cell table, at every width around the word size", () => {
    let seed = 7;
    const random = (below: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return (seed >>> 8) % below;
    };
    const text = (length: number, letters: number) =>
      Array.from({ length }, () => "abcdefgh"[random(letters)]);
    const widths = [1, 2, 31, 32, 33, 63, 64, 65, 95, 96, 97, 130];
    for (const n of widths) {
      for (const m of [1, 5, 32, 33, 70]) {
        for (const letters of [2, 3, 8]) {
          // Distinct first and last lines, so no prefix or suffix is taken off.
          const a = ["<", ...text(m, letters), ">"];
          const b = ["[", ...text(n, letters), "]"];
          expect(lineDiff(a.join("\n"), b.join("\n"))).toEqual(tableDiff(a, b));
        }
      }
    }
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
