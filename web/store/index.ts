/**
 * The main window's document store and its persistence. `docStore` saves itself once `init`
 * has loaded the files; the quick window reads state.json through `loadStoreFile` only.
 */
import { useMemo } from "react";
import { useStore } from "zustand";
import { currentLang } from "../i18n/translate";
import type { Lang } from "../i18n/tables";
import { createDocStore, type DocStore, type DocStoreState, type StarterContent } from "./docStore";
import { loadedFields } from "./migrate";
import { Persistence, type Writer } from "./persist";
import { tabHeadsKey } from "./queries";
import type { Tab } from "./records";
import { docStateRecord, newId } from "./records";

export const STATE_FILE = "state.json";
export const IMAGES_FILE = "images.json";
const STARTER_KEY = "kv.starter";

function starterDone(persistence: Persistence): boolean {
  try {
    const storage = persistence.storageArea();
    return !storage || storage.getItem(STARTER_KEY) === "done";
  } catch {
    return true;
  }
}

/**
 * Saves each file 500 ms after the last change of its part of the state; the writer reads the
 * state of the moment it runs.
 */
export function installSaveTrigger(store: DocStore, persistence: Persistence): () => void {
  const stateWriter: Writer = () =>
    persistence.saveStoreFile(STATE_FILE, docStateRecord(store.getState()));
  const imagesWriter: Writer = () =>
    persistence.saveStoreFile(IMAGES_FILE, store.getState().images);
  return store.subscribe((next, prev) => {
    if (!next.ready) return;
    if (
      next.tabs !== prev.tabs ||
      next.activeId !== prev.activeId ||
      next.library !== prev.library ||
      next.libFolders !== prev.libFolders ||
      next.nodes !== prev.nodes
    ) {
      persistence.scheduleSave(STATE_FILE, stateWriter);
    }
    if (next.images !== prev.images) persistence.scheduleSave(IMAGES_FILE, imagesWriter);
  });
}

export type StarterPacks = (packId: string, lang: Lang) => StarterContent | null;
let starterPacks: StarterPacks | null = null;

/** Gives the store the starter packs (their texts live with the starter dialog). */
export function registerStarterPacks(packs: StarterPacks): void {
  starterPacks = packs;
}

/** A document store bound to a persistence: `init` loads, migrates and starts saving. */
export function createPersistentDocStore(persistence: Persistence): DocStore {
  let trigger: (() => void) | null = null;
  return createDocStore({
    async init(store) {
      trigger ??= installSaveTrigger(store, persistence);
      const stored = await persistence.loadStoreFile(STATE_FILE);
      const pictures = await persistence.loadStoreFile(IMAGES_FILE);
      store.setState(
        loadedFields({ stored, pictures, starterDone: starterDone(persistence), newId }),
      );
    },
    flush: () => persistence.flushSaves(),
    markStarterDone: () => persistence.storageArea()?.setItem(STARTER_KEY, "done"),
    starterPack: (packId) => starterPacks?.(packId, currentLang()) ?? null,
  });
}

export const persistence = new Persistence();
export const docStore = createPersistentDocStore(persistence);

export const loadStoreFile = (name: string) => persistence.loadStoreFile(name);
export const saveStoreFile = (name: string, payload: unknown) =>
  persistence.saveStoreFile(name, payload);
export const scheduleSave = (name: string, writer: Writer) =>
  persistence.scheduleSave(name, writer);
/** Called once when saving starts failing, and again only after a save has succeeded. */
export function onSaveFailed(handler: (error: unknown) => void): () => void {
  persistence.onSaveFailed = handler;
  return () => {
    if (persistence.onSaveFailed === handler) persistence.onSaveFailed = undefined;
  };
}

/** Called when every file is stored again after saving had failed. */
export function onSaveRecovered(handler: () => void): () => void {
  persistence.onSaveRecovered = handler;
  return () => {
    if (persistence.onSaveRecovered === handler) persistence.onSaveRecovered = undefined;
  };
}

/** Writes every pending change now; resolves true when everything is stored. Never rejects. */
export const flushSaves = () => persistence.flushSaves();

/** The calling view's selection of the document store. */
export function useDocs<T>(select: (s: DocStoreState) => T): T {
  return useStore(docStore, select);
}

/**
 * The tabs for views that list them by title, place, open flag or blankness: a new array only
 * when one of these changes, not on each keystroke (the contents in it may lag behind).
 */
export function useTabHeads(): readonly Tab[] {
  const key = useDocs((s) => tabHeadsKey(s.tabs));
  return useMemo(() => docStore.getState().tabs, [key]);
}

export * from "./records";
export * from "./queries";
export { createDocStore, HISTORY_LIMIT } from "./docStore";
export type {
  DocStore,
  DocStoreState,
  DocFields,
  DocActions,
  SyncData,
  SyncDoc,
  ProjectBundle,
  StarterContent,
} from "./docStore";
export {
  migrateTabsAndNodes,
  normalizeLibrary,
  seedLibrary,
  loadedFields,
  repairTab,
  cleanImages,
} from "./migrate";
export { Persistence, fallbackKey } from "./persist";
export type {
  StoreHandle,
  StoreOpener,
  KeyValueStorage,
  Writer,
  PersistenceOptions,
} from "./persist";
