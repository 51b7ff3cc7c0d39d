/** The starter dialog's answer: a pack's folder, items and example prompts, or nothing. */
import { newTab } from "../queries";
import { folderRecord, libraryItemRecord, newId, type LibraryItem } from "../records";
import { holdsWork, repairActive, type GetDocs, type SetDocs } from "./edits";

/** A starter pack's content in one language, with the origin id of each item. */
export interface StarterContent {
  folder: string;
  items: { kind: LibraryItem["kind"]; title: string; content: string; origin: string }[];
  prompts: { title: string; content: string }[];
}

/** What applying a starter pack needs from outside. */
export interface StarterDeps {
  /** Writes pending saves at once. */
  flush?: () => Promise<unknown>;
  /** Remembers that the starter dialog was answered. */
  markStarterDone?: () => void;
  starterPack?: (packId: string) => StarterContent | null;
}

export interface StarterActions {
  applyStarter(packId: string | null): Promise<void>;
}

export function starterActions(
  set: SetDocs,
  get: GetDocs,
  { flush, markStarterDone, starterPack }: StarterDeps,
): StarterActions {
  return {
    async applyStarter(packId) {
      try {
        markStarterDone?.();
      } catch {
        // state.json exists from now on, so the dialog does not come back anyway.
      }
      const s = get();
      const pack = packId === null ? null : (starterPack?.(packId) ?? null);
      if (!pack) {
        // A new library list, so that state.json counts as changed and is written.
        set({ starter: false, library: s.library.slice() });
      } else {
        const folder = folderRecord({ id: newId(), name: pack.folder });
        const items = pack.items.map((i) =>
          libraryItemRecord({
            id: newId(),
            kind: i.kind,
            title: i.title,
            content: i.content,
            version: 1,
            folderId: folder.id,
            origin: i.origin,
          }),
        );
        const examples = pack.prompts.map((p) => newTab({ title: p.title, content: p.content }));
        const tabs = [...s.tabs.filter(holdsWork), ...examples];
        set({
          starter: false,
          libFolders: [...s.libFolders, folder],
          library: [...s.library, ...items],
          ...(examples.length > 0
            ? { tabs, activeId: examples[0].id }
            : repairActive(tabs, s.activeId)),
        });
      }
      await flush?.();
    },
  };
}
