/**
 * Linked text never goes to a model: every linked range inside the text is sent as a numbered
 * placeholder, the answer must give each placeholder back once and in order and keep the
 * variables, and only the stretches between the held ranges are then written back.
 */
import type { Anchor } from "../store";
import { varPattern } from "../editor/vars";

export type HeldKind = "block" | "tab" | "image";

export interface HeldRange {
  anchor: Anchor;
  placeholder: string;
  kind: HeldKind;
  title: string;
  /** The block's revision, for kind block. */
  rev?: string;
  /** Whether the range starts a line and ends one, judged on the whole document. */
  ownLine: { before: boolean; after: boolean };
}

export interface AiPart {
  from: number;
  to: number;
  text: string;
}

export interface AiSource {
  from: number;
  to: number;
  original: string;
  sent: string;
  held: HeldRange[];
  /** The stretches between the held ranges, one more than there are held ranges. */
  parts: AiPart[];
}

export type PlaceholderLabels = Record<HeldKind, string>;

export type BuildResult = { ok: true; source: AiSource } | { ok: false; reason: "partial" };

export interface TextChangeSpec {
  from: number;
  to: number;
  insert: string;
}

/** A title fit for a placeholder: no brackets or line breaks, single blanks, 40 characters. */
export function placeholderTitle(title: string): string {
  return title
    .replace(/[[\]\r\n]+/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, 40);
}

function kindOf(anchor: Anchor): HeldKind {
  if (!anchor.ref) return "image";
  return anchor.ref.kind === "tab" ? "tab" : "block";
}

export function buildAiSource(
  text: string,
  from: number,
  to: number,
  anchors: readonly Anchor[],
  labels: PlaceholderLabels,
): BuildResult {
  const inside: Anchor[] = [];
  for (const anchor of anchors) {
    if (anchor.to <= from || anchor.from >= to) continue;
    if (anchor.from < from || anchor.to > to) return { ok: false, reason: "partial" };
    inside.push(anchor);
  }
  inside.sort((a, b) => a.from - b.from);

  const held = inside.map((anchor, index): HeldRange => {
    const kind = kindOf(anchor);
    const title = anchor.ref ? placeholderTitle(anchor.ref.title) : "";
    const label = `${labels[kind]} ${index + 1}`;
    return {
      anchor,
      placeholder: title === "" ? `[${label}]` : `[${label}: ${title}]`,
      kind,
      title,
      ...(kind === "block" ? { rev: anchor.ref?.rev } : {}),
      ownLine: {
        before: anchor.from === 0 || text[anchor.from - 1] === "\n",
        after: anchor.to === text.length || text[anchor.to] === "\n",
      },
    };
  });

  const parts: AiPart[] = [];
  let at = from;
  for (const range of held) {
    parts.push({ from: at, to: range.anchor.from, text: text.slice(at, range.anchor.from) });
    at = range.anchor.to;
  }
  parts.push({ from: at, to, text: text.slice(at, to) });

  let sent = parts[0].text;
  held.forEach((range, index) => {
    sent += range.placeholder + parts[index + 1].text;
  });
  return { ok: true, source: { from, to, original: text.slice(from, to), sent, held, parts } };
}

const FENCED = /^\s*```[^\n]*\n([\s\S]*?)\n```\s*$/;

/**
 * The answer as it goes back in place of the original: line ends made plain, a code fence
 * around the whole answer dropped (unless the original itself began with one), and the
 * original's white space at both ends kept.
 */
export function cleanAiAnswer(answer: string, original: string): string {
  let text = answer.replace(/\r\n/g, "\n");
  const fenced = FENCED.exec(text);
  if (fenced && !/^\s*```/.test(original)) text = fenced[1];
  const leading = /^\s*/.exec(original)?.[0] ?? "";
  const trailing = leading === original ? "" : (/\s*$/.exec(original)?.[0] ?? "");
  return leading + text.trim() + trailing;
}

export type PlaceholderCheck =
  { ok: true } | { ok: false; problem: "missing" | "duplicate" | "order"; placeholder: string };

/** Every placeholder once, in order; the first problem found names its placeholder. */
export function checkPlaceholders(
  answer: string,
  placeholders: readonly string[],
): PlaceholderCheck {
  let previous = -1;
  for (const placeholder of placeholders) {
    const at = answer.indexOf(placeholder);
    if (at < 0) return { ok: false, problem: "missing", placeholder };
    if (answer.indexOf(placeholder, at + placeholder.length) >= 0) {
      return { ok: false, problem: "duplicate", placeholder };
    }
    if (at < previous) return { ok: false, problem: "order", placeholder };
    previous = at;
  }
  return { ok: true };
}

/** How often each variable occurs (blanks inside the braces allowed). */
export function countVars(text: string): Map<string, number> {
  const counts = new Map<string, number>();
  for (const match of text.matchAll(varPattern)) {
    counts.set(match[1], (counts.get(match[1]) ?? 0) + 1);
  }
  return counts;
}

/** The first variable of the sent text that the answer does not hold as often. */
export function checkVars(
  sent: string,
  answer: string,
): { ok: true } | { ok: false; name: string } {
  const inAnswer = countVars(answer);
  for (const [name, count] of countVars(sent)) {
    if (inAnswer.get(name) !== count) return { ok: false, name };
  }
  return { ok: true };
}

/**
 * The changes that write a checked answer back: the answer cut at its placeholders, each
 * piece replacing the stretch between the held ranges it stands for, with the line breaks
 * that keep a range on lines of its own. Held ranges are never part of a change.
 */
export function reinsertHeld(source: AiSource, answer: string): TextChangeSpec[] {
  const segments: string[] = [];
  let at = 0;
  for (const range of source.held) {
    const found = answer.indexOf(range.placeholder, at);
    segments.push(answer.slice(at, found));
    at = found + range.placeholder.length;
  }
  segments.push(answer.slice(at));

  const last = segments.length - 1;
  const changes: TextChangeSpec[] = [];
  segments.forEach((original, k) => {
    let segment = original;
    const before = source.held[k - 1];
    if (before?.ownLine.after && !(k === last && segment === "") && !segment.startsWith("\n")) {
      segment = "\n" + segment.replace(/^[ \t]+/, "");
    }
    const after = source.held[k];
    if (after?.ownLine.before && !(k === 0 && segment === "") && !segment.endsWith("\n")) {
      segment = segment.replace(/[ \t]+$/, "") + "\n";
    }
    const part = source.parts[k];
    if (part.text !== segment) changes.push({ from: part.from, to: part.to, insert: segment });
  });
  return changes;
}

export type AiMode = "generate" | "improve";

export const aiPresets = ["shorter", "clearer", "formal", "custom"] as const;
export type AiPreset = (typeof aiPresets)[number];

export const presetInstructions: Readonly<Record<Exclude<AiPreset, "custom">, string>> = {
  shorter: "Make the text shorter. Keep the meaning and all important details.",
  clearer: "Make the text clearer and easier to understand. Keep the meaning.",
  formal: "Rewrite the text in a more formal tone. Keep the meaning.",
};

const KEEP_RULE = "Keep the language of the user's text and its Markdown formatting.";
const PLACEHOLDER_RULE =
  " Parts in square brackets like [Block 1: Name] are protected placeholders for content you must not see or change: keep every placeholder exactly as written, exactly once, in the same order, and do not translate, explain or remove them.";
const VARIABLE_RULE =
  " Expressions like {{name}} are variables: keep each one exactly as written, with the same name, once for each time it appears, and do not translate, explain or remove them.";

export function buildAiMessages(
  mode: AiMode,
  instruction: string,
  sent: string,
  hasHeld: boolean,
  hasVars: boolean,
): { role: "system" | "user"; content: string }[] {
  if (mode === "generate") {
    return [
      {
        role: "system",
        content:
          "You write text for the user. Reply with only the text itself: no introduction, no explanation, no quotes or code fences around it. " +
          KEEP_RULE +
          " If the request is written in a language, answer in that language.",
      },
      { role: "user", content: instruction.trim() },
    ];
  }
  return [
    {
      role: "system",
      content:
        "You edit text for the user. Reply with only the edited text: no introduction, no explanation, no quotes or code fences around it. " +
        KEEP_RULE +
        (hasHeld ? PLACEHOLDER_RULE : "") +
        (hasVars ? VARIABLE_RULE : ""),
    },
    { role: "user", content: `${instruction}\n\n<text>\n${sent}\n</text>` },
  ];
}

/** Estimated tokens above which the dialog warns. */
export const AI_TOKEN_WARNING = 8000;
