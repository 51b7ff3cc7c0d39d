/**
 * The main view's own state: layout flags (kept in local storage) and view state that lives
 * as long as the page. One store per main view, made when the view is created.
 */
import type { EditorView } from "@codemirror/view";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { LibraryItem } from "../store";
import {
  PANEL_OPEN_KEY,
  readLayoutFlags,
  SIDE_MODE_KEY,
  SIDE_OPEN_KEY,
  writeLayoutFlag,
  type LayoutFlags,
  type SideMode,
} from "./layoutFlags";

export interface ContextMenuRequest {
  x: number;
  y: number;
  view: EditorView;
}

export interface ShellState extends LayoutFlags {
  /** Raised on every selection or text change of the editor and for each new editor. */
  tick: number;
  /** Image recognitions still running. */
  ocrBusy: number;
  copied: boolean;
  savedNote: boolean;
  /** Saving fails: the notice stays until a save succeeds again. */
  saveFailed: boolean;
  picture: string | null;
  contextMenu: ContextMenuRequest | null;
  editing: LibraryItem | null;
  settingsOpen: boolean;
  aboutOpen: boolean;
  teamOpen: boolean;
  setSideOpen(open: boolean): void;
  setPanelOpen(open: boolean): void;
  setSideMode(mode: SideMode): void;
  set(patch: Partial<ShellViewFields>): void;
}

export type ShellViewFields = Omit<
  ShellState,
  keyof LayoutFlags | "setSideOpen" | "setPanelOpen" | "setSideMode" | "set"
>;

export type ShellStore = StoreApi<ShellState>;

export function createShellStore(flags: LayoutFlags = readLayoutFlags()): ShellStore {
  return createStore<ShellState>()((set) => ({
    ...flags,
    tick: 0,
    ocrBusy: 0,
    copied: false,
    savedNote: false,
    saveFailed: false,
    picture: null,
    contextMenu: null,
    editing: null,
    settingsOpen: false,
    aboutOpen: false,
    teamOpen: false,
    setSideOpen(open) {
      writeLayoutFlag(SIDE_OPEN_KEY, open ? "1" : "0");
      set({ sideOpen: open });
    },
    setPanelOpen(open) {
      writeLayoutFlag(PANEL_OPEN_KEY, open ? "1" : "0");
      set({ panelOpen: open });
    },
    setSideMode(mode) {
      writeLayoutFlag(SIDE_MODE_KEY, mode);
      set({ sideMode: mode });
    },
    set: (patch) => set(patch),
  }));
}
