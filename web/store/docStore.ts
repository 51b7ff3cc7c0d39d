/**
 * The document store of the main window: tabs, library, folders, project tree and pictures.
 * Every action builds new lists only for what it changes; an action that changes nothing
 * does not touch the state at all, so nobody is notified and nothing is saved.
 *
 * The actions live in ./actions, one module per concern; this module puts them together.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import type { AnchorRef } from "./records";
import type { DocFields } from "./docFields";
import { emptyDocFields } from "./docFields";
import { anchorActions, type AnchorActions } from "./actions/anchors";
import { libraryActions, type LibraryActions } from "./actions/library";
import { starterActions, type StarterActions, type StarterDeps } from "./actions/starter";
import { syncActions, type SyncActions } from "./actions/sync";
import { tabActions, type TabActions } from "./actions/tabs";
import { treeActions, type TreeActions } from "./actions/tree";

export { emptyDocFields, type DocFields } from "./docFields";
export { HISTORY_LIMIT } from "./actions/library";
export type { StarterContent } from "./actions/starter";
export type { SyncData, SyncDoc } from "./actions/sync";
export type { ProjectBundle } from "./actions/tree";

export interface DocActions
  extends StarterActions, TabActions, AnchorActions, LibraryActions, TreeActions, SyncActions {
  init(): Promise<void>;
}

export type DocStoreState = DocFields & DocActions;
export type DocStore = StoreApi<DocStoreState>;

/** Loads the stored documents into the store; given by the persistence. */
export type InitFn = (store: DocStore) => Promise<void>;

/** What the store needs from outside: loading, flushing, and the starter packs. */
export interface DocStoreDeps extends StarterDeps {
  init: InitFn;
}

export function createDocStore(deps: InitFn | DocStoreDeps): DocStore {
  const { init, ...starter } = typeof deps === "function" ? { init: deps } : deps;
  const store: DocStore = createStore<DocStoreState>()((set, get) => ({
    ...emptyDocFields(),
    init: () => init(store),
    ...starterActions(set, get, starter),
    ...tabActions(set, get),
    ...anchorActions(set, get),
    ...libraryActions(set, get),
    ...treeActions(set, get),
    ...syncActions(set, get),
  }));
  return store;
}

export type { AnchorRef };
