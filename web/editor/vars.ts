/**
 * Variables in double braces: {{name}}, blanks and line breaks allowed inside the braces.
 * Pure text functions, shared by the editor, the quick window, the AI dialog and the team
 * workspace; nothing here may import a view. Offsets and counts are UTF-16 code units.
 */

/**
 * The variable syntax. Global, so use it only through `matchAll` / `replace` (which do not
 * touch its `lastIndex`), or copy it with `new RegExp(varPattern)` before calling `exec`.
 */
export const varPattern = /\{\{\s*([A-Za-z0-9_.-]+)\s*\}\}/g;

/** The distinct variable names in the order of their first occurrence. */
export function listVars(text: string): string[] {
  const names = new Set<string>();
  for (const match of text.matchAll(varPattern)) names.add(match[1]);
  return [...names];
}

/**
 * The text with every variable replaced by its value; a missing value gives the empty text.
 * Values are inserted once, as they are (no "$" patterns, no variables expanded inside them).
 */
export function fillVars(text: string, values: Readonly<Record<string, string>>): string {
  return text.replace(varPattern, (_whole, name: string) => {
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return typeof value === "string" ? value : "";
  });
}

/** Length in UTF-16 code units divided by 4, rounded up. */
export function estimateTokens(text: string): number {
  return Math.ceil(text.length / 4);
}

/** Names that are listed but have no value or the empty text (a blank counts as filled). */
export function openVars(
  names: readonly string[],
  values: Readonly<Record<string, string>>,
): string[] {
  return names.filter((name) => {
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return typeof value !== "string" || value === "";
  });
}

/**
 * True when turning the selection [a, b) into a variable would cut or swallow a variable:
 * the selection holds a brace pair, or overlaps a variable on the lines it touches.
 */
export function touchesVar(text: string, a: number, b: number): boolean {
  if (b < a) [a, b] = [b, a];
  const selected = text.slice(a, b);
  if (selected.includes("{{") || selected.includes("}}")) return true;
  const lineStart = a === 0 ? 0 : text.lastIndexOf("\n", a - 1) + 1;
  const breakAt = text.indexOf("\n", b);
  const lineEnd = breakAt < 0 ? text.length : breakAt;
  for (const match of text.slice(lineStart, lineEnd).matchAll(varPattern)) {
    const start = lineStart + match.index;
    const end = start + match[0].length;
    if (start < b && end > a) return true;
  }
  return false;
}

/**
 * The suggested name for a selected text: lower case, runs of anything but letters and
 * numbers of any script as "_", no "_" at either end, at most 24 code units.
 */
export function suggestVarName(selected: string): string {
  return selected
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, 24);
}

/** A name as typed, reduced to the variable alphabet; may be empty. */
export function cleanVarName(answer: string): string {
  return answer
    .trim()
    .replace(/[^A-Za-z0-9_.-]+/g, "_")
    .replace(/^_+|_+$/g, "");
}

/** Starts of the other exact occurrences of `needle`, each search resuming after the last hit. */
export function otherOccurrences(text: string, needle: string, from: number): number[] {
  const hits: number[] = [];
  if (needle === "") return hits;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) {
    if (at !== from) hits.push(at);
  }
  return hits;
}
