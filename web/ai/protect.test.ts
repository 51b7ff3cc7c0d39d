import { describe, expect, it } from "vitest";
import type { Anchor } from "../store";
import {
  buildAiMessages,
  buildAiSource,
  checkPlaceholders,
  checkVars,
  cleanAiAnswer,
  placeholderTitle,
  reinsertHeld,
  type AiSource,
} from "./protect";

const labels = { block: "Block", tab: "Tab", image: "Image" };

const block = (from: number, to: number, title = "Greeting", rev = "3"): Anchor => ({
  id: `b${from}`,
  from,
  to,
  ref: { kind: "block", srcId: "s", title, rev, base: "" },
});
const tabRef = (from: number, to: number, title = "Other"): Anchor => ({
  id: `t${from}`,
  from,
  to,
  ref: { kind: "tab", srcId: "t", title, rev: "1", base: "" },
});
const image = (from: number, to: number): Anchor => ({ id: `i${from}`, from, to });

function source(text: string, from: number, to: number, anchors: Anchor[]): AiSource {
  const built = buildAiSource(text, from, to, anchors, labels);
  if (!built.ok) throw new Error("refused");
  return built.source;
}

/** Applies changes (in increasing order, not overlapping) to a text. */
function apply(text: string, changes: { from: number; to: number; insert: string }[]): string {
  let out = text;
  for (const change of [...changes].reverse()) {
    out = out.slice(0, change.from) + change.insert + out.slice(change.to);
  }
  return out;
}

describe("placeholderTitle", () => {
  it.each([
    ["Greeting", "Greeting"],
    ["  [Intro]\r\n line  two ", "Intro line two"],
    ["a]]b[[c", "a b c"],
    ["x".repeat(50), "x".repeat(40)],
    ["tab\there", "tab here"],
  ])("%j -> %j", (title, expected) => {
    expect(placeholderTitle(title)).toBe(expected);
  });
});

describe("buildAiSource", () => {
  //                      0123456789012345678901234567890
  const text = "Hello BLOCK and IMG then TAB.";
  const anchors = [tabRef(25, 28), block(6, 11, "Greet\n[x]"), image(16, 19)];

  it("holds a block, an image and a tab range, numbered in position order", () => {
    const built = source(text, 0, text.length, anchors);
    expect(built.sent).toBe("Hello [Block 1: Greet x] and [Image 2] then [Tab 3: Other].");
    expect(built.held.map((h) => [h.kind, h.title, h.rev])).toEqual([
      ["block", "Greet x", "3"],
      ["image", "", undefined],
      ["tab", "Other", undefined],
    ]);
    expect(built.parts.map((p) => p.text)).toEqual(["Hello ", " and ", " then ", "."]);
    expect(built.original).toBe(text);
  });

  it.each([
    ["a range cutting into a block", 8, 20, false],
    ["a selection inside one block", 7, 9, false],
    ["a range ending where a block starts", 0, 6, true],
    ["a range starting where a block ends", 11, 16, true],
    ["exactly a block", 6, 11, true],
  ])("%s: accepted %s", (_name, from, to, accepted) => {
    expect(buildAiSource(text, from, to, anchors, labels).ok).toBe(accepted);
  });

  it("judges own lines on the whole document", () => {
    const doc = "intro\nBLOCK\nmid BLOCK2 end";
    const built = source(doc, 6, doc.length, [block(6, 11), block(16, 22)]);
    expect(built.held.map((h) => h.ownLine)).toEqual([
      { before: true, after: true },
      { before: false, after: false },
    ]);
    expect(built.parts.map((p) => p.text)).toEqual(["", "\nmid ", " end"]);
  });
});

describe("cleanAiAnswer", () => {
  it.each([
    ["keeps the original's white space at both ends", " answer \n", "  text\n", "  answer\n"],
    ["plain line ends", "a\r\nb", "x", "a\nb"],
    ["drops a fence around the whole answer", "```markdown\nbody\n```", "text", "body"],
    [
      "keeps a fence the original began with",
      "```\nbody\n```",
      " ```js\nx\n```",
      " ```\nbody\n```",
    ],
    ["keeps fences inside the answer", "a\n```\nb\n```", "x", "a\n```\nb\n```"],
    ["a white-space original is kept once", " a ", "  ", "  a"],
  ])("%s", (_name, answer, original, expected) => {
    expect(cleanAiAnswer(answer, original)).toBe(expected);
  });
});

describe("checkPlaceholders", () => {
  const ph = ["[Block 1: A]", "[Image 2]", "[Tab 3: C]"];
  it.each([
    ["all in order", "x [Block 1: A] y [Image 2] z [Tab 3: C]", { ok: true }],
    [
      "one missing",
      "x [Block 1: A] [Tab 3: C]",
      { ok: false, problem: "missing", placeholder: "[Image 2]" },
    ],
    [
      "one changed",
      "[Block 1: a] [Image 2] [Tab 3: C]",
      { ok: false, problem: "missing", placeholder: "[Block 1: A]" },
    ],
    [
      "one doubled",
      "[Block 1: A][Image 2][Image 2][Tab 3: C]",
      { ok: false, problem: "duplicate", placeholder: "[Image 2]" },
    ],
    [
      "two swapped: the later named",
      "[Image 2] [Block 1: A] [Tab 3: C]",
      { ok: false, problem: "order", placeholder: "[Image 2]" },
    ],
  ])("%s", (_name, answer, expected) => {
    expect(checkPlaceholders(answer, ph)).toEqual(expected);
  });
});

describe("checkVars", () => {
  it.each([
    [
      "unchanged",
      "Hi {{name}}, {{ name }} at {{place}}",
      "Hello {{ name}} {{name}} in {{place}}",
      { ok: true },
    ],
    ["one of two dropped", "{{a}} {{a}}", "{{a}}", { ok: false, name: "a" }],
    ["renamed", "{{a}} {{b}}", "{{a}} {{c}}", { ok: false, name: "b" }],
    ["doubled", "{{a}}", "{{a}}{{a}}", { ok: false, name: "a" }],
    ["new ones in the answer play no part", "{{a}}", "{{a}} {{z}}", { ok: true }],
    ["no variables", "text", "other", { ok: true }],
  ])("%s", (_name, sent, answer, expected) => {
    expect(checkVars(sent, answer)).toEqual(expected);
  });
});

describe("reinsertHeld", () => {
  it.each([
    {
      name: "rewrites the stretches, never the held ranges",
      doc: "Hello BLOCK and more.",
      anchors: [block(6, 11)],
      answer: "Hi [Block 1: Greeting] plus more!",
      expected: "Hi BLOCK plus more!",
      changes: 2,
    },
    {
      name: "an unchanged stretch gives no change",
      doc: "Hello BLOCK and more.",
      anchors: [block(6, 11)],
      answer: "Hello [Block 1: Greeting] and less.",
      expected: "Hello BLOCK and less.",
      changes: 1,
    },
    {
      name: "nothing changed, no change",
      doc: "Hello BLOCK.",
      anchors: [block(6, 11)],
      answer: "Hello [Block 1: Greeting].",
      expected: "Hello BLOCK.",
      changes: 0,
    },
    {
      name: "a block on its own line stays there when the model joined it",
      doc: "Intro\nBLOCK\nOutro",
      anchors: [block(6, 11)],
      answer: "New intro  [Block 1: Greeting] new outro",
      expected: "New intro\nBLOCK\nnew outro",
      changes: 2,
    },
    {
      name: "a block at the start and end of the range gets no extra lines",
      doc: "BLOCK",
      anchors: [block(0, 5)],
      answer: "[Block 1: Greeting]",
      expected: "BLOCK",
      changes: 0,
    },
    {
      name: "two held ranges with text between",
      doc: "a BLOCK b IMG c",
      anchors: [block(2, 7), image(10, 13)],
      answer: "A [Block 1: Greeting] B [Image 2] C",
      expected: "A BLOCK B IMG C",
      changes: 3,
    },
  ])("$name", ({ doc, anchors, answer, expected, changes }) => {
    const built = source(doc, 0, doc.length, anchors);
    const result = reinsertHeld(built, answer);
    expect(result).toHaveLength(changes);
    expect(apply(doc, result)).toBe(expected);
    for (const change of result) {
      for (const anchor of anchors) {
        expect(change.to <= anchor.from || change.from >= anchor.to).toBe(true);
      }
    }
  });

  it("works inside a selection, with positions of the document", () => {
    const doc = "keep | x BLOCK y | keep";
    const built = source(doc, 7, 16, [block(9, 14)]);
    expect(built.sent).toBe("x [Block 1: Greeting] y");
    expect(apply(doc, reinsertHeld(built, "X [Block 1: Greeting] Y"))).toBe(
      "keep | X BLOCK Y | keep",
    );
  });
});

describe("buildAiMessages", () => {
  it("adds the placeholder and variable rules only when needed", () => {
    const [plain] = buildAiMessages("improve", "Do", "t", false, false);
    const [both, user] = buildAiMessages("improve", "Do", "t", true, true);
    expect(plain.content).not.toContain("placeholder");
    expect(plain.content).not.toContain("{{name}}");
    expect(both.content).toContain(" Parts in square brackets like [Block 1: Name]");
    expect(both.content).toContain(" Expressions like {{name}} are variables");
    expect(user).toEqual({ role: "user", content: "Do\n\n<text>\nt\n</text>" });
  });
  it("sends a generate request trimmed", () => {
    const [system, user] = buildAiMessages("generate", "  Write  ", "", false, false);
    expect(system.content).toMatch(/^You write text for the user\./);
    expect(user.content).toBe("Write");
  });
});
