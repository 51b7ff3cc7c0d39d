/** The source of a link as the document store holds it now, and the link's status against it. */
import { docStore, refState, type AnchorRef, type LibraryItem, type Tab } from "../store";
import { contentRev } from "./contentRev";

export interface ResolvedSource {
  content: string;
  rev: string;
  title: string;
}

export type RefStatus = "ok" | "outdated" | "missing";

// A tab record is replaced whenever its text changes, so its revision can be kept with it.
const tabRevs = new WeakMap<Tab, string>();

function tabRev(tab: Tab): string {
  let rev = tabRevs.get(tab);
  if (rev === undefined) {
    rev = contentRev(tab.content);
    tabRevs.set(tab, rev);
  }
  return rev;
}

// Every redraw of a prompt's link marks looks up each link's block, so the lookup goes through
// an index made once per library list rather than a walk over the library.
const libraryIndexes = new WeakMap<readonly LibraryItem[], Map<string, LibraryItem>>();

function libraryItem(library: readonly LibraryItem[], id: string): LibraryItem | undefined {
  let index = libraryIndexes.get(library);
  if (index === undefined) {
    index = new Map();
    // The first of equal ids wins, as a search from the start would find it.
    for (const item of library) if (!index.has(item.id)) index.set(item.id, item);
    libraryIndexes.set(library, index);
  }
  return index.get(id);
}

export function resolveRef(ref: AnchorRef): ResolvedSource | null {
  const s = docStore.getState();
  if (ref.kind === "block") {
    const item = libraryItem(s.library, ref.srcId);
    return item
      ? { content: item.content, rev: String(item.version ?? 1), title: item.title }
      : null;
  }
  const tab =
    s.tabs.find((t) => t.id === ref.srcId) ??
    (ref.srcPath !== undefined ? s.tabs.find((t) => t.path === ref.srcPath) : undefined);
  return tab ? { content: tab.content, rev: tabRev(tab), title: tab.title } : null;
}

/** `missing` without a source, `outdated` when it moved on unseen, else `ok` (ignored counts as ok). */
export function refStatus(ref: AnchorRef): RefStatus {
  const source = resolveRef(ref);
  if (!source) return "missing";
  return refState(ref, source.rev) === "outdated" ? "outdated" : "ok";
}

/** The stored picture of an image anchor, or undefined. */
export function storedPicture(tabId: string, anchorId: string): string | undefined {
  const images = docStore.getState().images;
  return Object.hasOwn(images, tabId) && Object.hasOwn(images[tabId], anchorId)
    ? images[tabId][anchorId]
    : undefined;
}
