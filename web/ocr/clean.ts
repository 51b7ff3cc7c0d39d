/**
 * Clean-up of the engine's text: stray marks that it reads at line starts (bullets or specks
 * drawn as punctuation) and the whitespace around lines.
 */

// Leading whitespace, a mark of one or two characters that are neither letters nor whitespace,
// whitespace after it, then text.
const MARK = /^(\s*)([^\p{L}\s]{1,2})(\s+)(?=\S)/u;
const LIST_MARKERS = new Set(["-", "*", "•", "+", ">", "–", "—"]);
const NUMBERED = /^\d{1,3}[.)]$/;
const LEADING_INTEGER = /^[+-]?\d+/;

function isListMarker(mark: string): boolean {
  return LIST_MARKERS.has(mark) || NUMBERED.test(mark);
}

/** Marks at line starts removed when most lines carry one that is not a list marker. */
export function cleanOcrText(text: string): string {
  const lines = text.split("\n");
  const nonBlank = lines.filter((line) => /\S/.test(line)).length;
  if (nonBlank < 3) return text;

  const noise = new Map<number, RegExpExecArray>();
  lines.forEach((line, index) => {
    const found = MARK.exec(line);
    if (found && !isListMarker(found[2])) noise.set(index, found);
  });
  // At least 3 marks, on at least 60 % of the non-blank lines.
  if (noise.size < 3 || noise.size * 5 < nonBlank * 3) return text;

  // Numbers counting up by one are a numbering without punctuation, not noise.
  const numbers = [...noise.values()].map((found) => LEADING_INTEGER.exec(found[2]));
  if (numbers.every((n) => n !== null)) {
    const values = numbers.map((n) => Number(n![0]));
    if (values.every((value, i) => i === 0 || value === values[i - 1] + 1)) return text;
  }

  return lines
    .map((line, index) => {
      const found = noise.get(index);
      return found ? line.slice(found[0].length) : line;
    })
    .join("\n");
}

/** The engine's text as it goes into the prompt. */
export function tidyOcrText(raw: string): string {
  const lines = raw.replace(/\r/g, "").replace(/[ \t]+$/gm, "");
  return cleanOcrText(lines)
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
