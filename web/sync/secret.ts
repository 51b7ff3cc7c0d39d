/**
 * The sync secret: a random 160-bit text made on the first device, kept in the credential
 * store, shown once to copy and typed in on the user's other devices. The file key is derived
 * from it without a work factor, so it must never be a password: only texts of this form are
 * taken.
 */

/** Its entry in the credential store. */
export const SYNC_SECRET_ID = "sync-secret";

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
const SECRET_BYTES = 20;
const SECRET_CHARS = 32;
const GROUP = 4;

function grouped(chars: string): string {
  return chars.match(new RegExp(`.{${GROUP}}`, "g"))!.join("-");
}

/** A new secret: 20 random bytes in base32, in groups of four ("ABCD-EFGH-…"). */
export function generateSyncSecret(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(SECRET_BYTES));
  let bits = 0;
  let value = 0;
  let out = "";
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += ALPHABET[(value >> bits) & 31];
    }
    value &= (1 << bits) - 1;
  }
  return grouped(out);
}

/**
 * The secret as typed on another device, in its one stored form; null when the text is not a
 * sync secret. Blanks, dashes and letter case do not matter, so it can be typed in any way.
 */
export function normalizeSyncSecret(text: string): string | null {
  const chars = text.replace(/[\s-]+/g, "").toUpperCase();
  if (chars.length !== SECRET_CHARS || [...chars].some((c) => !ALPHABET.includes(c))) return null;
  return grouped(chars);
}
