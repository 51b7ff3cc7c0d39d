/**
 * What the library panel lists: the visible items for the search and the scope, grouped by
 * folder, as one list of entries in display order. Pure, so the panel's work per keystroke is
 * one pass over the library and nothing else.
 */
import { usedBlockIds } from "../store/queries";
import type { LibFolder, LibraryItem, Tab } from "../store/records";

export type ScopeMode = "here" | "all";

export interface ViewInput {
  library: readonly LibraryItem[];
  folders: readonly LibFolder[];
  activeProjectId: string | null;
  mode: ScopeMode;
  search: string;
  /** The item whose organise or share menu is open: it stays listed while the menu changes it. */
  menuItemId: string | null;
}

export type Entry =
  | { kind: "folder"; folder: LibFolder; count: number; open: boolean }
  | { kind: "ungrouped"; count: number }
  | { kind: "row"; item: LibraryItem; inFolder: boolean };

export interface LibraryView {
  entries: Entry[];
  /** The listed rows in display order: the sortable list of the drag. */
  rowIds: string[];
  /** The library has items and none is visible. */
  noMatch: boolean;
}

// Titles are lower-cased once per record, not once per keystroke.
const lowerTitles = new WeakMap<LibraryItem, string>();
function lowerTitle(item: LibraryItem): string {
  let lower = lowerTitles.get(item);
  if (lower === undefined) {
    lower = item.title.toLowerCase();
    lowerTitles.set(item, lower);
  }
  return lower;
}

export function inScope(
  item: LibraryItem,
  mode: ScopeMode,
  activeProjectId: string | null,
): boolean {
  return (
    mode === "all" ||
    !item.projectIds ||
    item.projectIds.length === 0 ||
    (activeProjectId !== null && item.projectIds.includes(activeProjectId))
  );
}

export function libraryView(input: ViewInput): LibraryView {
  const q = input.search.trim().toLowerCase();
  const folderIds = new Set(input.folders.map((f) => f.id));
  const byFolder = new Map<string, LibraryItem[]>();
  const ungrouped: LibraryItem[] = [];
  let visible = 0;
  for (const item of input.library) {
    const shown =
      (item.id === input.menuItemId || inScope(item, input.mode, input.activeProjectId)) &&
      (q === "" || lowerTitle(item).includes(q));
    if (!shown) continue;
    visible++;
    // An item of a folder that is gone counts as one without folder, so it never vanishes.
    if (item.folderId !== undefined && folderIds.has(item.folderId)) {
      let list = byFolder.get(item.folderId);
      if (!list) byFolder.set(item.folderId, (list = []));
      list.push(item);
    } else {
      ungrouped.push(item);
    }
  }

  const entries: Entry[] = [];
  const rowIds: string[] = [];
  const row = (item: LibraryItem, inFolder: boolean) => {
    entries.push({ kind: "row", item, inFolder });
    rowIds.push(item.id);
  };
  for (const folder of input.folders) {
    const items = byFolder.get(folder.id) ?? [];
    if (q !== "" && items.length === 0) continue;
    const open = folder.open !== false;
    entries.push({ kind: "folder", folder, count: items.length, open });
    if (open || q !== "") for (const item of items) row(item, true);
  }
  if (input.folders.length > 0) entries.push({ kind: "ungrouped", count: ungrouped.length });
  for (const item of ungrouped) row(item, false);
  return { entries, rowIds, noMatch: input.library.length > 0 && visible === 0 };
}

/**
 * Where a row dropped on another row goes: just after it when dragged down within the same
 * folder, else just before it; it takes the target's folder.
 */
export function rowDrop(
  library: readonly LibraryItem[],
  dragged: string,
  target: string,
): { folderId: string | null; beforeId: string | null } | null {
  const i = library.findIndex((item) => item.id === dragged);
  const s = library.findIndex((item) => item.id === target);
  if (i < 0 || s < 0 || i === s) return null;
  const folderId = library[s].folderId ?? null;
  if (i < s && (library[i].folderId ?? null) === folderId) {
    return { folderId, beforeId: library[s + 1]?.id ?? null };
  }
  return { folderId, beforeId: library[s].id };
}

/**
 * A selector of the used block ids that answers the same set while its contents stay the
 * same, so a view that follows it is not redrawn by each keystroke in a prompt.
 */
export function usedIdsSelector(): (tabs: readonly Tab[]) => ReadonlySet<string> {
  let last: ReadonlySet<string> = new Set();
  // Typing replaces a tab's record but keeps its list of links.
  let links: (readonly unknown[])[] = [];
  return (tabs) => {
    if (tabs.length === links.length && tabs.every((tab, i) => tab.anchors === links[i]))
      return last;
    links = tabs.map((tab) => tab.anchors);
    const next = usedBlockIds(tabs);
    if (next.size === last.size && [...next].every((id) => last.has(id))) return last;
    last = next;
    return last;
  };
}
