/** The dictation shortcut as text ("Ctrl+Alt+D"), read from key events. */

type KeyLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

const bareModifiers = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph"]);

function mainKey(event: Pick<KeyboardEvent, "key" | "code">): string {
  let main: string;
  if (event.code.startsWith("Key")) main = event.code.slice(3);
  else if (event.code.startsWith("Digit")) main = event.code.slice(5);
  else if (event.key.length === 1) main = event.key.toUpperCase();
  else main = event.key;
  return main === " " ? "Space" : main;
}

/** The shortcut text of a key press; null for a bare modifier. The physical key counts, so
 * "KeyD" gives "D" whatever the keyboard layout. */
export function hotkeyFromEvent(event: KeyLike): string | null {
  if (bareModifiers.has(event.key)) return null;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Meta");
  parts.push(mainKey(event));
  return parts.join("+");
}

/** A shortcut needs Ctrl, Alt or Meta, unless it is a function key. */
export function isDictationKeyValid(text: string): boolean {
  const parts = text.split("+");
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(parts[parts.length - 1])) return true;
  return parts.some((part) => part === "Ctrl" || part === "Alt" || part === "Meta");
}

export function hotkeyMatches(event: KeyLike, text: string): boolean {
  return text !== "" && hotkeyFromEvent(event) === text;
}

/** Whether a released key is the shortcut's main key (its last part), so that hold mode stops
 * on it even while modifiers are still held. */
export function isMainKeyRelease(
  event: Pick<KeyboardEvent, "key" | "code">,
  text: string,
): boolean {
  const parts = text.split("+");
  const main = parts[parts.length - 1].toLowerCase();
  if (main === "") return false;
  const character = event.key === " " ? "space" : event.key.toLowerCase();
  if (character === main) return true;
  const code = event.code.toLowerCase();
  return code === `key${main}` || code === `digit${main}`;
}
