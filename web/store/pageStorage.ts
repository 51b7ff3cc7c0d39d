/**
 * The page's local storage, or undefined where the web view gives none (reading
 * `localStorage` itself can throw when storage is blocked). Stores that keep small settings
 * take it as their default, so that tests can hand them their own.
 */
export function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}
