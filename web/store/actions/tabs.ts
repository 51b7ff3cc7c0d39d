/** Tab actions: opening, closing, deleting, switching and editing prompt tabs. */
import { isOpenTab, newTab } from "../queries";
import { tabRecord, type Tab } from "../records";
import {
  holdsWork,
  repairActive,
  replaceAt,
  withoutImages,
  type GetDocs,
  type SetDocs,
} from "./edits";

export interface TabActions {
  /** A new active tab at the end, with its pictures (anchor id → data URL) when given. */
  addTab(fields?: Partial<Tab>, pictures?: Record<string, string>): string;
  closeTab(id: string): void;
  deleteTab(id: string): void;
  setActive(id: string): void;
  updateTab(id: string, patch: Partial<Tab>): void;
  setVar(tabId: string, name: string, value: string): void;
  openDoc(tabId: string): void;
}

export function tabActions(set: SetDocs, get: GetDocs): TabActions {
  return {
    addTab(fields, pictures) {
      const s = get();
      const tab = newTab(fields);
      const tabs = [...s.tabs, tab];
      if (pictures && Object.keys(pictures).length > 0) {
        const images = Object.fromEntries([...Object.entries(s.images), [tab.id, { ...pictures }]]);
        set({ tabs, activeId: tab.id, images });
      } else {
        set({ tabs, activeId: tab.id });
      }
      return tab.id;
    },

    closeTab(id) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === id);
      if (at < 0) return;
      const tab = s.tabs[at];
      const openBefore = s.tabs.filter(isOpenTab);
      const k = openBefore.findIndex((t) => t.id === id);
      let tabs: Tab[];
      let images = s.images;
      if (holdsWork(tab)) {
        tabs = replaceAt(s.tabs, at, tabRecord({ ...tab, open: false, closedAt: Date.now() }));
      } else {
        tabs = s.tabs.filter((_, i) => i !== at);
        images = withoutImages(images, [id]);
      }
      const openAfter = tabs.filter(isOpenTab);
      let activeId = s.activeId;
      if (openAfter.length === 0) {
        const fresh = newTab();
        tabs = [...tabs, fresh];
        activeId = fresh.id;
      } else if (s.activeId === id) {
        activeId = openAfter[Math.max(0, k - 1)].id;
      }
      set({ tabs, images, activeId });
    },

    deleteTab(id) {
      const s = get();
      const tab = s.tabs.find((t) => t.id === id);
      if (!tab || tab.nodeId !== undefined) return;
      const repaired = repairActive(
        s.tabs.filter((t) => t !== tab),
        s.activeId,
      );
      set({ ...repaired, images: withoutImages(s.images, [id]) });
    },

    setActive(id) {
      const s = get();
      if (s.activeId === id || !s.tabs.some((t) => t.id === id)) return;
      set({ activeId: id });
    },

    updateTab(id, patch) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === id);
      if (at < 0) return;
      const tab = s.tabs[at];
      const dropAuto = "title" in patch && !("autoTitle" in patch) && tab.autoTitle !== undefined;
      const keys = Object.keys(patch) as (keyof Tab)[];
      if (!dropAuto && keys.every((k) => Object.is(tab[k], patch[k]))) return;
      const next = tabRecord({
        ...tab,
        ...patch,
        id: tab.id,
        ...(dropAuto ? { autoTitle: undefined } : {}),
      });
      set({ tabs: replaceAt(s.tabs, at, next) });
    },

    setVar(tabId, name, value) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === tabId);
      if (at < 0 || s.tabs[at].vars[name] === value) return;
      const tab = s.tabs[at];
      const vars = Object.fromEntries([...Object.entries(tab.vars), [name, value]]);
      set({ tabs: replaceAt(s.tabs, at, { ...tab, vars }) });
    },

    openDoc(tabId) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === tabId);
      if (at < 0) return;
      const tab = s.tabs[at];
      if (tab.open === true && s.activeId === tabId) return;
      const tabs =
        tab.open === true ? s.tabs : replaceAt(s.tabs, at, tabRecord({ ...tab, open: true }));
      set({ tabs, activeId: tabId });
    },
  };
}
