/** A new quick-access shortcut from a key press, named by the key's position, not its character. */

export type ShortcutCapture =
  { kind: "pending" } | { kind: "error"; reason: "key" | "mod" } | { kind: "ok"; value: string };

type KeyPress = Pick<KeyboardEvent, "code" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

const MODIFIER_CODES = /^(Control|Shift|Alt|Meta|OS)(Left|Right)$/;

/** The key token of a physical key code, or null for a key a shortcut cannot use. */
function keyToken(code: string): string | null {
  let match = /^Key([A-Z])$/.exec(code) ?? /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  match = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (match) return code;
  if (code === "Space") return "Space";
  match = /^Arrow(Up|Down|Left|Right)$/.exec(code);
  return match ? match[1] : null;
}

export function shortcutFromKey(event: KeyPress): ShortcutCapture {
  if (MODIFIER_CODES.test(event.code)) return { kind: "pending" };
  const key = keyToken(event.code);
  if (key === null) return { kind: "error", reason: "key" };
  if (!event.ctrlKey && !event.altKey && !event.metaKey) return { kind: "error", reason: "mod" };
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Super");
  parts.push(key);
  return { kind: "ok", value: parts.join("+") };
}
