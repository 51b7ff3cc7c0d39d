/** Counts as the result panel writes them, in the interface language. */

const groupers = new Map<string, Intl.NumberFormat>();

/**
 * A count with the digit grouping of the language: German and Italian 1.234, English 1,234,
 * French with a narrow no-break space, Spanish ungrouped below ten thousand. The grouping
 * rule is fixed here rather than left to the engine's locale data, whose Italian rule differs
 * between versions.
 */
export function formatCount(count: number, lang: string): string {
  let format = groupers.get(lang);
  if (!format) {
    format = new Intl.NumberFormat(lang, { useGrouping: lang === "es" ? "min2" : "always" });
    groupers.set(lang, format);
  }
  return format.format(count);
}

/**
 * The rail's token figure: "~" and the plain estimate below 1000, else thousands with one
 * decimal (rounded as `toFixed` does: nearest to the double, the larger on a tie) and "k";
 * the decimal point is "." in English and "," elsewhere.
 */
export function railTokenFigure(tokens: number, lang: string): string {
  if (tokens < 1000) return `~${tokens}`;
  const thousands = (tokens / 1000).toFixed(1);
  return `~${lang === "en" ? thousands : thousands.replace(".", ",")}k`;
}
