/** Linked-range actions: a tab's anchors, the text they cover and their recognised pictures. */
import { anchorRecord, type Anchor } from "../records";
import { replaceAt, type GetDocs, type SetDocs } from "./edits";

export interface AnchorActions {
  setAnchors(tabId: string, anchors: Anchor[]): void;
  replaceAnchorText(tabId: string, anchorId: string, text: string): void;
  addImage(tabId: string, anchorId: string, dataUrl: string): void;
}

export function anchorActions(set: SetDocs, get: GetDocs): AnchorActions {
  return {
    setAnchors(tabId, anchors) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === tabId);
      if (at < 0) return;
      const tab = s.tabs[at];
      if (tab.anchors === anchors) return;
      const tabs = replaceAt(s.tabs, at, { ...tab, anchors });
      let images = s.images;
      const pictures = Object.hasOwn(images, tabId) ? images[tabId] : undefined;
      if (pictures) {
        const ids = new Set(anchors.map((a) => a.id));
        const kept = Object.entries(pictures).filter(([anchorId]) => ids.has(anchorId));
        if (kept.length !== Object.keys(pictures).length) {
          images = { ...images, [tabId]: Object.fromEntries(kept) };
        }
      }
      set(images === s.images ? { tabs } : { tabs, images });
    },

    replaceAnchorText(tabId, anchorId, text) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === tabId);
      if (at < 0) return;
      const tab = s.tabs[at];
      const target = tab.anchors.find((a) => a.id === anchorId);
      if (!target) return;
      const oldTo = target.to;
      const delta = text.length - (target.to - target.from);
      const content = tab.content.slice(0, target.from) + text + tab.content.slice(target.to);
      const anchors = tab.anchors.map((a) => {
        if (a === target) return anchorRecord({ ...a, to: a.from + text.length });
        if (a.from >= oldTo && delta !== 0)
          return anchorRecord({ ...a, from: a.from + delta, to: a.to + delta });
        return a;
      });
      set({ tabs: replaceAt(s.tabs, at, { ...tab, content, anchors }) });
    },

    addImage(tabId, anchorId, dataUrl) {
      const s = get();
      const tab = s.tabs.find((t) => t.id === tabId);
      if (!tab || !tab.anchors.some((a) => a.id === anchorId)) return;
      const pictures = Object.hasOwn(s.images, tabId) ? s.images[tabId] : {};
      if (pictures[anchorId] === dataUrl) return;
      set({ images: { ...s.images, [tabId]: { ...pictures, [anchorId]: dataUrl } } });
    },
  };
}
