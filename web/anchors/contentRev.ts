/**
 * The revision of a tab's text as a link records it: FNV-1a over the UTF-16 code units (each
 * unit combined whole), in hexadecimal, then ":" and the length. Equal texts give equal
 * revisions; restoring a text restores its revision.
 */
export function contentRev(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return `${(hash >>> 0).toString(16)}:${text.length}`;
}
