/** The two-letter label of a library item on the collapsed sidebar. */
export function initials(title: string): string {
  const words = title.split(/[^\p{L}\p{N}]+/u).filter((w) => w !== "");
  const chars =
    words.length >= 2
      ? [firstChar(words[0]), firstChar(words[1])]
      : [...(words.length === 1 ? words[0] : title)].slice(0, 2);
  const [a = "", b = ""] = chars;
  return a.toUpperCase() + b.toLowerCase();
}

function firstChar(word: string): string {
  return [...word][0] ?? "";
}
