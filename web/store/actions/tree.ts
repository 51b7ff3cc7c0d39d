/** Project tree actions: projects, folders and filed prompts, and whole imported projects. */
import { descendants, moveNodeIn, newTab } from "../queries";
import {
  libraryItemRecord,
  newId,
  nodeRecord,
  tabRecord,
  type ImagesMap,
  type LibraryItem,
  type Tab,
  type TreeNode,
} from "../records";
import type { DocFields } from "../docFields";
import { repairActive, replaceAt, withoutImages, type GetDocs, type SetDocs } from "./edits";

/** A project read from a project file, with fresh ids, ready to be added. */
export interface ProjectBundle {
  nodes: TreeNode[];
  tabs: Tab[];
  images: ImagesMap;
  library: LibraryItem[];
  firstTabId?: string;
}

export interface TreeActions {
  addProject(name: string): string;
  addFolder(parentId: string, name: string): string;
  addPrompt(parentId: string, title: string): string;
  attachTab(tabId: string, parentId: string): void;
  renameNode(id: string, name: string): void;
  deleteNode(id: string): void;
  moveNode(id: string, parentId: string | null, beforeId: string | null): void;
  toggleNode(id: string, open?: boolean): void;
  importProject(bundle: ProjectBundle): void;
}

/** The nodes with the parent opened, so what was just put into it is seen. */
function openParent(nodes: TreeNode[], parentId: string | null): TreeNode[] {
  if (parentId === null) return nodes;
  const at = nodes.findIndex((n) => n.id === parentId);
  if (at < 0 || nodes[at].open === true) return nodes;
  return replaceAt(nodes, at, nodeRecord({ ...nodes[at], open: true }));
}

export function treeActions(set: SetDocs, get: GetDocs): TreeActions {
  return {
    addProject(name) {
      const node = nodeRecord({ id: newId(), parentId: null, kind: "project", name });
      set({ nodes: [...get().nodes, node] });
      return node.id;
    },

    addFolder(parentId, name) {
      const node = nodeRecord({ id: newId(), parentId, kind: "folder", name });
      set({ nodes: [...openParent(get().nodes, parentId), node] });
      return node.id;
    },

    addPrompt(parentId, title) {
      const s = get();
      const nodeId = newId();
      const tab = newTab({ title, nodeId });
      const node = nodeRecord({ id: nodeId, parentId, kind: "prompt", name: "", tabId: tab.id });
      set({
        tabs: [...s.tabs, tab],
        nodes: [...openParent(s.nodes, parentId), node],
        activeId: tab.id,
      });
      return tab.id;
    },

    attachTab(tabId, parentId) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === tabId);
      if (at < 0 || s.tabs[at].nodeId !== undefined) return;
      const node = nodeRecord({ id: newId(), parentId, kind: "prompt", name: "", tabId });
      const tab = tabRecord({ ...s.tabs[at], nodeId: node.id });
      set({ tabs: replaceAt(s.tabs, at, tab), nodes: [...openParent(s.nodes, parentId), node] });
    },

    renameNode(id, name) {
      const s = get();
      const at = s.nodes.findIndex((n) => n.id === id);
      if (at < 0) return;
      const node = s.nodes[at];
      if (node.kind === "prompt") {
        const tabAt = s.tabs.findIndex((t) => t.id === node.tabId);
        if (tabAt < 0 || s.tabs[tabAt].title === name) return;
        set({ tabs: replaceAt(s.tabs, tabAt, { ...s.tabs[tabAt], title: name }) });
        return;
      }
      if (node.name === name) return;
      set({ nodes: replaceAt(s.nodes, at, { ...node, name }) });
    },

    deleteNode(id) {
      const s = get();
      if (!s.nodes.some((n) => n.id === id)) return;
      const doomed = descendants(s.nodes, id);
      doomed.add(id);
      const doomedTabs = new Set<string>();
      for (const n of s.nodes)
        if (doomed.has(n.id) && n.kind === "prompt" && n.tabId) doomedTabs.add(n.tabId);
      const nodes = s.nodes.filter((n) => !doomed.has(n.id));
      const remaining = s.tabs.filter((t) => !doomedTabs.has(t.id));
      const library = s.library.some((i) => i.projectIds?.some((p) => doomed.has(p)))
        ? s.library.map((item) => {
            if (!item.projectIds?.some((p) => doomed.has(p))) return item;
            const left = item.projectIds.filter((p) => !doomed.has(p));
            return libraryItemRecord({ ...item, projectIds: left.length > 0 ? left : undefined });
          })
        : s.library;
      const repaired = repairActive(
        remaining.length === s.tabs.length ? s.tabs : remaining,
        s.activeId,
      );
      set({ ...repaired, nodes, library, images: withoutImages(s.images, doomedTabs) });
    },

    moveNode(id, parentId, beforeId) {
      const s = get();
      const moved = moveNodeIn(s.nodes, id, parentId, beforeId);
      if (moved === s.nodes) return;
      set({ nodes: openParent(moved, parentId) });
    },

    toggleNode(id, open) {
      const s = get();
      const at = s.nodes.findIndex((n) => n.id === id);
      if (at < 0) return;
      const node = s.nodes[at];
      const next = open ?? node.open === false;
      if (node.open === next) return;
      set({ nodes: replaceAt(s.nodes, at, nodeRecord({ ...node, open: next })) });
    },

    importProject(bundle) {
      const s = get();
      const patch: Partial<DocFields> = {
        nodes: [...s.nodes, ...bundle.nodes],
        tabs: [...s.tabs, ...bundle.tabs],
        library: [...s.library, ...bundle.library],
        images: { ...s.images, ...bundle.images },
      };
      if (bundle.firstTabId !== undefined) patch.activeId = bundle.firstTabId;
      set(patch);
    },
  };
}
