/**
 * The quick window's list: the saved documents as blocks and prompts, their ranking for a
 * query, and the text a choice copies. Pure functions but the load, which only reads.
 */
import { fillVars } from "../editor/vars";
import { Persistence } from "../store/persist";

export interface QuickItem {
  id: string;
  kind: "block" | "prompt";
  title: string;
  content: string;
  vars: Record<string, string>;
}

export const QUICK_STATE_FILE = "state.json";

/** The document store's saved payload (its local copy when store files fail), or null. */
export function loadQuickItems(persistence = new Persistence()): Promise<unknown> {
  return persistence.loadStoreFile(QUICK_STATE_FILE);
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Blocks of the library in stored order, then prompts of every tab; malformed entries skipped. */
export function quickItems(payload: unknown): QuickItem[] {
  if (!isObject(payload)) return [];
  const items: QuickItem[] = [];
  if (Array.isArray(payload.library)) {
    for (const entry of payload.library) {
      if (!isObject(entry)) continue;
      const { id, title, content } = entry;
      if (typeof id !== "string" || typeof title !== "string" || typeof content !== "string")
        continue;
      items.push({ id, kind: "block", title, content, vars: {} });
    }
  }
  if (Array.isArray(payload.tabs)) {
    for (const entry of payload.tabs) {
      if (!isObject(entry)) continue;
      const { id, title, content, vars } = entry;
      if (typeof id !== "string" || typeof content !== "string" || content.trim() === "") continue;
      const values = Object.fromEntries(
        isObject(vars)
          ? Object.entries(vars).filter(
              (pair): pair is [string, string] => typeof pair[1] === "string",
            )
          : [],
      );
      items.push({
        id,
        kind: "prompt",
        title: typeof title === "string" && title !== "" ? title : "…",
        content,
        vars: values,
      });
    }
  }
  return items;
}

/** Items where every term hits, best first: title start 3, title 2, content 1 per term. */
export function rankQuickItems(items: readonly QuickItem[], query: string): QuickItem[] {
  const terms = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (terms.length === 0) return [...items];
  const scored: { item: QuickItem; score: number; index: number }[] = [];
  items.forEach((item, index) => {
    const title = item.title.toLowerCase();
    const content = item.content.toLowerCase();
    let score = 0;
    for (const term of terms) {
      if (title.startsWith(term)) score += 3;
      else if (title.includes(term)) score += 2;
      else if (content.includes(term)) score += 1;
      else return;
    }
    scored.push({ item, score, index });
  });
  scored.sort((a, b) => b.score - a.score || a.index - b.index);
  return scored.map((entry) => entry.item);
}

/** The item's text with the values filled in and the white space at its end removed. */
export function quickResultText(item: QuickItem, values: Readonly<Record<string, string>>): string {
  return fillVars(item.content, values).trimEnd();
}

/** The row's snippet: runs of white space as one blank, the first 90 characters. */
export function quickSnippet(content: string): string {
  return content.replace(/\s+/g, " ").slice(0, 90);
}
