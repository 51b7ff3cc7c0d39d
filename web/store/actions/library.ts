/** Library actions: blocks and templates with their version history, folders and projects. */
import { projectOf, tabsUsingBlock } from "../queries";
import {
  folderRecord,
  historyEntryRecord,
  libraryItemRecord,
  newId,
  type LibraryItem,
  type TreeNode,
} from "../records";
import { replaceAt, sameJson, type GetDocs, type SetDocs } from "./edits";

/** How many earlier versions of an item are kept. */
export const HISTORY_LIMIT = 100;

export interface LibraryActions {
  addLib(fields: Partial<LibraryItem>): LibraryItem;
  updateLib(id: string, patch: Partial<LibraryItem>): void;
  removeLib(id: string): boolean;
  restoreLib(item: LibraryItem): void;
  setLibProjects(id: string, projectIds: string[]): void;
  addLibFolder(name: string): string;
  renameLibFolder(id: string, name: string): void;
  deleteLibFolder(id: string): void;
  toggleLibFolder(id: string): void;
  moveLib(id: string, folderId?: string | null, beforeId?: string | null): void;
}

function isProjectId(nodes: readonly TreeNode[], id: string): boolean {
  return nodes.some((n) => n.id === id && n.kind === "project");
}

export function libraryActions(set: SetDocs, get: GetDocs): LibraryActions {
  return {
    addLib(fields) {
      const s = get();
      const active = s.tabs.find((t) => t.id === s.activeId);
      const project = active?.nodeId !== undefined ? projectOf(s.nodes, active.nodeId) : null;
      const item = libraryItemRecord({
        kind: "snippet",
        title: "",
        content: "",
        ...(project !== null ? { projectIds: [project] } : {}),
        ...fields,
        version: 1,
        id: newId(),
      });
      set({ library: [...s.library, item] });
      return item;
    },

    updateLib(id, patch) {
      const s = get();
      const at = s.library.findIndex((i) => i.id === id);
      if (at < 0) return;
      const item = s.library[at];
      const keys = Object.keys(patch) as (keyof LibraryItem)[];
      if (keys.every((k) => Object.is(item[k], patch[k]))) return;
      let history = patch.history ?? item.history;
      if (patch.content !== undefined && patch.content !== item.content) {
        const entry = historyEntryRecord({
          v: item.version ?? 1,
          title: item.title,
          content: item.content,
          at: Date.now(),
        });
        history = [entry, ...(history ?? [])].slice(0, HISTORY_LIMIT);
      }
      const next = libraryItemRecord({ ...item, ...patch, id: item.id, history });
      set({ library: replaceAt(s.library, at, next) });
    },

    removeLib(id) {
      const s = get();
      if (tabsUsingBlock(s.tabs, id).length > 0) return false;
      if (s.library.some((i) => i.id === id))
        set({ library: s.library.filter((i) => i.id !== id) });
      return true;
    },

    restoreLib(item) {
      const s = get();
      if (s.library.some((i) => i.id === item.id)) return;
      set({ library: [...s.library, libraryItemRecord({ ...item })] });
    },

    setLibProjects(id, projectIds) {
      const s = get();
      const at = s.library.findIndex((i) => i.id === id);
      if (at < 0) return;
      const ids = [...new Set(projectIds)].filter((p) => isProjectId(s.nodes, p));
      const item = s.library[at];
      if (sameJson(item.projectIds ?? [], ids)) return;
      const next = libraryItemRecord({ ...item, projectIds: ids.length > 0 ? ids : undefined });
      set({ library: replaceAt(s.library, at, next) });
    },

    addLibFolder(name) {
      const folder = folderRecord({ id: newId(), name });
      set({ libFolders: [...get().libFolders, folder] });
      return folder.id;
    },

    renameLibFolder(id, name) {
      const s = get();
      const at = s.libFolders.findIndex((f) => f.id === id);
      if (at < 0 || s.libFolders[at].name === name) return;
      set({ libFolders: replaceAt(s.libFolders, at, { ...s.libFolders[at], name }) });
    },

    deleteLibFolder(id) {
      const s = get();
      if (!s.libFolders.some((f) => f.id === id)) return;
      const library = s.library.some((i) => i.folderId === id)
        ? s.library.map((i) =>
            i.folderId === id ? libraryItemRecord({ ...i, folderId: undefined }) : i,
          )
        : s.library;
      set({ libFolders: s.libFolders.filter((f) => f.id !== id), library });
    },

    toggleLibFolder(id) {
      const s = get();
      const at = s.libFolders.findIndex((f) => f.id === id);
      if (at < 0) return;
      const folder = s.libFolders[at];
      set({
        libFolders: replaceAt(
          s.libFolders,
          at,
          folderRecord({ ...folder, open: folder.open === false }),
        ),
      });
    },

    moveLib(id, folderId, beforeId) {
      const s = get();
      const at = s.library.findIndex((i) => i.id === id);
      if (at < 0) return;
      const folderAt = folderId ? s.libFolders.findIndex((f) => f.id === folderId) : -1;
      if (folderId && folderAt < 0) return;
      const item = s.library[at];
      const moved = libraryItemRecord({ ...item, folderId: folderId || undefined });
      const rest = s.library.filter((_, i) => i !== at);
      const before = beforeId ? rest.findIndex((i) => i.id === beforeId) : -1;
      if (before < 0) rest.push(moved);
      else rest.splice(before, 0, moved);
      let libFolders = s.libFolders;
      if (folderAt >= 0 && libFolders[folderAt].open !== true) {
        libFolders = replaceAt(
          libFolders,
          folderAt,
          folderRecord({ ...libFolders[folderAt], open: true }),
        );
      }
      set({ library: rest, libFolders });
    },
  };
}
