/**
 * The small list edits that the store's actions share. Each returns the list it was given
 * when nothing changes, so the store's subscribers see only real changes.
 */
import { isOpenTab, newTab } from "../queries";
import type { ImagesMap, Tab } from "../records";
import type { DocFields } from "../docFields";

/** Replaces the state's changed fields; what an action hands back to the store. */
export type SetDocs = (patch: Partial<DocFields>) => void;
/** Reads the state of the moment. */
export type GetDocs = () => DocFields;

export function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  const copy = list.slice();
  copy[index] = item;
  return copy;
}

export function withoutImages(images: ImagesMap, tabIds: Iterable<string>): ImagesMap {
  let out: ImagesMap | null = null;
  for (const id of tabIds) {
    if (!Object.hasOwn(images, id)) continue;
    out ??= { ...images };
    delete out[id];
  }
  return out ?? images;
}

/** The active tab after tabs were removed: kept when still open, else the first open one. */
export function repairActive(tabs: Tab[], activeId: string): { tabs: Tab[]; activeId: string } {
  if (tabs.some((t) => t.id === activeId && isOpenTab(t))) return { tabs, activeId };
  const first = tabs.find(isOpenTab);
  if (first) return { tabs, activeId: first.id };
  const fresh = newTab();
  return { tabs: [...tabs, fresh], activeId: fresh.id };
}

/** A tab that holds something worth keeping: filed in the tree, written in or linked. */
export function holdsWork(tab: Tab): boolean {
  return tab.nodeId !== undefined || tab.content.trim() !== "" || tab.anchors.length > 0;
}

export function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}
