/** The three layout flags of the main window, kept in local storage. */
import { pageStorage } from "../store/pageStorage";

export type SideMode = "blocks" | "tree";

export interface LayoutFlags {
  sideOpen: boolean;
  panelOpen: boolean;
  sideMode: SideMode;
}

export const SIDE_OPEN_KEY = "kv.sideOpen";
export const PANEL_OPEN_KEY = "kv.panelOpen";
export const SIDE_MODE_KEY = "kv.sideMode";

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

function read(storage: Storage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function readLayoutFlags(storage: Storage | undefined = pageStorage()): LayoutFlags {
  return {
    sideOpen: read(storage, SIDE_OPEN_KEY) !== "0",
    panelOpen: read(storage, PANEL_OPEN_KEY) !== "0",
    sideMode: read(storage, SIDE_MODE_KEY) === "tree" ? "tree" : "blocks",
  };
}

/** Writes one flag; a failing write is ignored (the value holds for this run). */
export function writeLayoutFlag(
  key: string,
  value: string,
  storage: Storage | undefined = pageStorage(),
): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Kept in memory only.
  }
}

export function writeLayoutFlags(flags: LayoutFlags, storage: Storage | undefined = pageStorage()) {
  writeLayoutFlag(SIDE_OPEN_KEY, flags.sideOpen ? "1" : "0", storage);
  writeLayoutFlag(PANEL_OPEN_KEY, flags.panelOpen ? "1" : "0", storage);
  writeLayoutFlag(SIDE_MODE_KEY, flags.sideMode, storage);
}
