/**
 * Markdown formatting as pure functions of a text and a selection: what a format command
 * would replace, and which formats are active at the selection. Offsets are UTF-16 units.
 */

export type FormatKind =
  "bold" | "italic" | "code" | "h1" | "h2" | "h3" | "ul" | "ol" | "quote" | "codeblock";

export type InlineKind = "bold" | "italic" | "code";

export interface FormatEdit {
  from: number;
  to: number;
  insert: string;
  anchor: number;
  head: number;
}

const INLINE_MARKS: Record<InlineKind, string> = { bold: "**", italic: "*", code: "`" };
const HEADING_LEVEL: Partial<Record<FormatKind, number>> = { h1: 1, h2: 2, h3: 3 };
const FENCE = "```";

export const isInlineKind = (kind: FormatKind): kind is InlineKind => kind in INLINE_MARKS;

// ---- line markers and inline spans -------------------------------------------------------------

export interface LineMarkers {
  heading?: { level: number; end: number };
  bullet?: { indent: number; end: number };
  number?: { indent: number; end: number };
  quote?: { end: number };
}

/** The markers at the start of a line; `end` is the column after the marker. */
export function lineMarkers(line: string): LineMarkers {
  const markers: LineMarkers = {};
  const heading = /^(#{1,6})[ \t]+/.exec(line);
  if (heading) markers.heading = { level: heading[1].length, end: heading[0].length };
  const bullet = /^([ \t]*)[-*+][ \t]+/.exec(line);
  if (bullet) markers.bullet = { indent: bullet[1].length, end: bullet[0].length };
  const number = /^([ \t]*)\d+[.)][ \t]+/.exec(line);
  if (number) markers.number = { indent: number[1].length, end: number[0].length };
  const quote = /^>[ \t]?/.exec(line);
  if (quote) markers.quote = { end: quote[0].length };
  return markers;
}

const SPAN_PATTERNS: Record<InlineKind, RegExp> = {
  bold: /\*\*(?!\*).*?[^*]\*\*/g,
  italic: /(?<!\*)\*(?=[^\s*]).*?[^\s*]\*(?!\*)/g,
  code: /`[^`\n]+`/g,
};

/** The spans of a kind on one line, left to right, without overlapping; markers included. */
export function inlineSpans(line: string, kind: InlineKind): { from: number; to: number }[] {
  const pattern = new RegExp(SPAN_PATTERNS[kind]);
  return [...line.matchAll(pattern)].map((m) => ({ from: m.index, to: m.index + m[0].length }));
}

function lineStartOf(text: string, p: number): number {
  return p <= 0 ? 0 : text.lastIndexOf("\n", p - 1) + 1;
}

function lineEndOf(text: string, p: number): number {
  const end = text.indexOf("\n", p);
  return end < 0 ? text.length : end;
}

/** The first span of the kind on from's line that holds [from, to), both edges counting. */
function enclosingSpan(
  line: string,
  lineStart: number,
  from: number,
  to: number,
  kind: InlineKind,
): { from: number; to: number } | null {
  if (to > lineStart + line.length) return null;
  // Spans come left to right: the search ends at the first one that starts after `from`, so
  // a cursor near the start of a long line reads only the start of it.
  const pattern = new RegExp(SPAN_PATTERNS[kind]);
  for (let m = pattern.exec(line); m !== null; m = pattern.exec(line)) {
    const s = lineStart + m.index;
    if (s > from) break;
    const e = s + m[0].length;
    if (to <= e) return { from: s, to: e };
  }
  return null;
}

const isBlank = (text: string) => !/\S/.test(text);

// ---- ranges ---------------------------------------------------------------------------------------

/** The whole lines a line or block kind works on: the selection's lines, without the line after a final line break. */
function lineStretch(text: string, from: number, to: number): { from: number; to: number } {
  const last = to > from && text[to - 1] === "\n" ? to - 1 : to;
  return { from: lineStartOf(text, from), to: lineEndOf(text, last) };
}

/** The range a kind would change: the selection for inline kinds, else its whole lines. */
export function formatRange(
  text: string,
  from: number,
  to: number,
  kind: FormatKind,
): { from: number; to: number } {
  if (to < from) [from, to] = [to, from];
  return isInlineKind(kind) ? { from, to } : lineStretch(text, from, to);
}

// ---- applying -------------------------------------------------------------------------------------

function applyInline(text: string, from: number, to: number, kind: InlineKind): FormatEdit {
  const m = INLINE_MARKS[kind];
  const a = m.length;
  const lineStart = lineStartOf(text, from);
  const line = text.slice(lineStart, lineEndOf(text, from));

  const span = enclosingSpan(line, lineStart, from, to, kind);
  if (span) {
    const inner = text.slice(span.from + a, span.to - a);
    const hold = (p: number) => Math.min(Math.max(p - a, span.from), span.from + inner.length);
    return { from: span.from, to: span.to, insert: inner, anchor: hold(from), head: hold(to) };
  }

  if (from === to && text.slice(from - a, from) === m && text.slice(from, from + a) === m) {
    const aloneInItalic =
      kind !== "italic" || (text[from - a - 1] !== "*" && text[from + a] !== "*");
    if (from - a >= 0 && aloneInItalic)
      return { from: from - a, to: from + a, insert: "", anchor: from - a, head: from - a };
  }

  const selected = text.slice(from, to);
  if (
    selected.length > 2 * a &&
    selected.startsWith(m) &&
    selected.endsWith(m) &&
    !(kind === "italic" && (selected.startsWith("**") || selected.endsWith("**")))
  ) {
    const inner = selected.slice(a, -a);
    return { from, to, insert: inner, anchor: from, head: from + inner.length };
  }

  let c = from;
  let l = to;
  if (from < to && from === lineStart) {
    const markers = lineMarkers(selected);
    const marker = markers.heading ?? markers.bullet ?? markers.number ?? markers.quote;
    if (marker && marker.end < selected.length) c = from + marker.end;
  }
  while (c < l && /\s/.test(text[c])) c++;
  while (l > c && /\s/.test(text[l - 1])) l--;
  if (c >= l) c = l = from;
  const inner = text.slice(c, l);
  return {
    from: c,
    to: l,
    insert: m + inner + m,
    anchor: c + a,
    head: c + a + inner.length,
  };
}

interface LineChange {
  /** Column where the marker goes (after the indentation; 0 for headings and quotes). */
  at: number;
  /** Column after the old marker (equal to `at` when there was none). */
  oldEnd: number;
  /** The new marker ("" when removed). */
  marker: string;
}

function isFormatted(line: string, kind: FormatKind): boolean {
  const markers = lineMarkers(line);
  const level = HEADING_LEVEL[kind];
  if (level !== undefined) return markers.heading?.level === level;
  if (kind === "ul") return markers.bullet !== undefined;
  if (kind === "ol") return markers.number !== undefined;
  return markers.quote !== undefined;
}

function lineChange(line: string, kind: FormatKind, setting: boolean, n: number): LineChange {
  const markers = lineMarkers(line);
  const level = HEADING_LEVEL[kind];
  if (level !== undefined) {
    const oldEnd = markers.heading?.end ?? 0;
    return { at: 0, oldEnd, marker: setting ? "#".repeat(level) + " " : "" };
  }
  if (kind === "quote") {
    const oldEnd = markers.quote?.end ?? 0;
    if (setting && markers.quote) return { at: 0, oldEnd, marker: line.slice(0, oldEnd) };
    return { at: 0, oldEnd, marker: setting ? "> " : "" };
  }
  const list = markers.bullet ?? markers.number;
  const indent = list?.indent ?? /^[ \t]*/.exec(line)![0].length;
  const oldEnd = list?.end ?? indent;
  const marker = !setting ? "" : kind === "ul" ? "- " : `${n}. `;
  return { at: indent, oldEnd, marker };
}

function applyLines(text: string, from: number, to: number, kind: FormatKind): FormatEdit {
  const stretch = lineStretch(text, from, to);
  const lines = text.slice(stretch.from, stretch.to).split("\n");
  let taking = lines.map((line) => !isBlank(line));
  if (!taking.some(Boolean)) taking = lines.map((_, k) => k === 0);
  const setting = !lines.every((line, k) => !taking[k] || isFormatted(line, kind));

  const changes: (LineChange | null)[] = [];
  let n = 0;
  const out = lines.map((line, k) => {
    if (!taking[k]) {
      changes.push(null);
      return line;
    }
    const change = lineChange(line, kind, setting, ++n);
    changes.push(change);
    return line.slice(0, change.at) + change.marker + line.slice(change.oldEnd);
  });

  // Where a position of the old lines lands in the new ones.
  const map = (p: number): number => {
    if (p < stretch.from) return p;
    let oldStart = stretch.from;
    let shift = 0;
    for (let k = 0; k < lines.length; k++) {
      const oldEndOfLine = oldStart + lines[k].length;
      const change = changes[k];
      if (p <= oldEndOfLine) {
        const col = p - oldStart;
        if (!change) return p + shift;
        const newEnd = change.at + change.marker.length;
        if (col <= change.at) return p + shift;
        if (col < change.oldEnd) return oldStart + shift + newEnd;
        return p + shift + newEnd - change.oldEnd;
      }
      if (change) shift += change.marker.length - (change.oldEnd - change.at);
      oldStart = oldEndOfLine + 1;
    }
    return p + shift;
  };
  return {
    from: stretch.from,
    to: stretch.to,
    insert: out.join("\n"),
    anchor: map(from),
    head: map(to),
  };
}

function applyCodeBlock(text: string, from: number, to: number): FormatEdit {
  const stretch = lineStretch(text, from, to);
  const body = text.slice(stretch.from, stretch.to);
  const lines = body.split("\n");

  if (stretch.from > 0 && stretch.to < text.length) {
    const beforeStart = lineStartOf(text, stretch.from - 1);
    const before = text.slice(beforeStart, stretch.from - 1);
    const afterEnd = lineEndOf(text, stretch.to + 1);
    const after = text.slice(stretch.to + 1, afterEnd);
    if (before.startsWith(FENCE) && after.trim() === FENCE) {
      return {
        from: beforeStart,
        to: afterEnd,
        insert: body,
        anchor: beforeStart,
        head: beforeStart + body.length,
      };
    }
  }
  if (lines.length >= 2 && lines[0].startsWith(FENCE) && lines[lines.length - 1].trim() === FENCE) {
    const inner = lines.slice(1, -1).join("\n");
    return {
      from: stretch.from,
      to: stretch.to,
      insert: inner,
      anchor: stretch.from,
      head: stretch.from + inner.length,
    };
  }
  if (from === to && !isBlank(body)) {
    const insert = `\n${FENCE}\n\n${FENCE}`;
    const cursor = stretch.to + 1 + FENCE.length + 1;
    return { from: stretch.to, to: stretch.to, insert, anchor: cursor, head: cursor };
  }
  const start = stretch.from + FENCE.length + 1;
  return {
    from: stretch.from,
    to: stretch.to,
    insert: `${FENCE}\n${body}\n${FENCE}`,
    anchor: start,
    head: start + body.length,
  };
}

/** The one replacement a format command makes, and the selection after it. */
export function applyFormat(text: string, from: number, to: number, kind: FormatKind): FormatEdit {
  if (to < from) [from, to] = [to, from];
  if (isInlineKind(kind)) return applyInline(text, from, to, kind);
  if (kind === "codeblock") return applyCodeBlock(text, from, to);
  return applyLines(text, from, to, kind);
}

// ---- what is active -----------------------------------------------------------------------------

/**
 * The formats active at [from, to) given from's line and whether it lies inside a fenced
 * block (an odd number of fence lines before it); shared by the pure query and the editor's.
 */
export function lineFormats(
  line: string,
  lineStart: number,
  from: number,
  to: number,
  insideFence: boolean,
  inline = true,
): Set<FormatKind> {
  const active = new Set<FormatKind>();
  const markers = lineMarkers(line);
  const level = markers.heading?.level;
  if (level === 1) active.add("h1");
  if (level === 2) active.add("h2");
  if (level === 3) active.add("h3");
  if (markers.bullet) active.add("ul");
  if (markers.number) active.add("ol");
  if (markers.quote) active.add("quote");
  if (inline)
    for (const kind of ["bold", "italic", "code"] as const)
      if (enclosingSpan(line, lineStart, from, to, kind)) active.add(kind);
  if (insideFence) active.add("codeblock");
  return active;
}

export function activeFormats(text: string, from: number, to: number): Set<FormatKind> {
  if (to < from) [from, to] = [to, from];
  const lineStart = lineStartOf(text, from);
  let fences = 0;
  for (let at = 0; at < lineStart; at = lineEndOf(text, at) + 1)
    if (text.startsWith(FENCE, at)) fences++;
  return lineFormats(
    text.slice(lineStart, lineEndOf(text, from)),
    lineStart,
    from,
    to,
    fences % 2 === 1,
  );
}
