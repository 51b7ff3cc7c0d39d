/**
 * The document store of the main window: tabs, library, folders, project tree and pictures.
 * Every action builds new lists only for what it changes; an action that changes nothing
 * does not touch the state at all, so nobody is notified and nothing is saved.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import {
  anchorRecord,
  folderRecord,
  historyEntryRecord,
  libraryItemRecord,
  newId,
  nodeRecord,
  tabRecord,
  type Anchor,
  type AnchorRef,
  type ImagesMap,
  type LibFolder,
  type LibraryItem,
  type Tab,
  type TreeNode,
  type Vars,
} from "./records";
import { descendants, isOpenTab, moveNodeIn, newTab, projectOf, tabsUsingBlock } from "./queries";

export const HISTORY_LIMIT = 100;

/** A merged synced document. */
export interface SyncDoc {
  id: string;
  nodeId: string;
  title: string;
  content: string;
  vars: Vars;
  anchors: Anchor[];
  autoTitle?: boolean;
  images: Record<string, string>;
}

export interface SyncData {
  nodes: TreeNode[];
  docs: SyncDoc[];
  library: LibraryItem[];
  folders: LibFolder[];
}

export interface ProjectBundle {
  nodes: TreeNode[];
  tabs: Tab[];
  images: ImagesMap;
  library: LibraryItem[];
  firstTabId?: string;
}

export interface DocFields {
  tabs: Tab[];
  activeId: string;
  library: LibraryItem[];
  libFolders: LibFolder[];
  nodes: TreeNode[];
  ready: boolean;
  starter: boolean;
  images: ImagesMap;
  rev: Record<string, number>;
}

export interface DocActions {
  init(): Promise<void>;
  applyStarter(packId: string | null): Promise<void>;
  addTab(fields?: Partial<Tab>): string;
  closeTab(id: string): void;
  deleteTab(id: string): void;
  setActive(id: string): void;
  updateTab(id: string, patch: Partial<Tab>): void;
  setVar(tabId: string, name: string, value: string): void;
  openDoc(tabId: string): void;
  setAnchors(tabId: string, anchors: Anchor[]): void;
  replaceAnchorText(tabId: string, anchorId: string, text: string): void;
  addImage(tabId: string, anchorId: string, dataUrl: string): void;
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
  addProject(name: string): string;
  addFolder(parentId: string, name: string): string;
  addPrompt(parentId: string, title: string): string;
  attachTab(tabId: string, parentId: string): void;
  renameNode(id: string, name: string): void;
  deleteNode(id: string): void;
  moveNode(id: string, parentId: string | null, beforeId: string | null): void;
  toggleNode(id: string, open?: boolean): void;
  importProject(bundle: ProjectBundle): void;
  applySync(data: SyncData): void;
}

export type DocStoreState = DocFields & DocActions;
export type DocStore = StoreApi<DocStoreState>;

export function emptyDocFields(): DocFields {
  return {
    tabs: [],
    activeId: "",
    library: [],
    libFolders: [],
    nodes: [],
    ready: false,
    starter: false,
    images: {},
    rev: {},
  };
}

/** Loads the stored documents into the store; given by the persistence. */
export type InitFn = (store: DocStore) => Promise<void>;

/** A starter pack's content in one language, with the origin id of each item. */
export interface StarterContent {
  folder: string;
  items: { kind: LibraryItem["kind"]; title: string; content: string; origin: string }[];
  prompts: { title: string; content: string }[];
}

/** What the store needs from outside: loading, flushing, and the starter packs. */
export interface DocStoreDeps {
  init: InitFn;
  /** Writes pending saves at once. */
  flush?: () => Promise<unknown>;
  /** Remembers that the starter dialog was answered. */
  markStarterDone?: () => void;
  starterPack?: (packId: string) => StarterContent | null;
}

// ---- helpers --------------------------------------------------------------------------------

function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  const copy = list.slice();
  copy[index] = item;
  return copy;
}

function withoutImages(images: ImagesMap, tabIds: Iterable<string>): ImagesMap {
  let out: ImagesMap | null = null;
  for (const id of tabIds) {
    if (!Object.hasOwn(images, id)) continue;
    out ??= { ...images };
    delete out[id];
  }
  return out ?? images;
}

/** The active tab after tabs were removed: kept when still open, else the first open one. */
function repairActive(tabs: Tab[], activeId: string): { tabs: Tab[]; activeId: string } {
  if (tabs.some((t) => t.id === activeId && isOpenTab(t))) return { tabs, activeId };
  const first = tabs.find(isOpenTab);
  if (first) return { tabs, activeId: first.id };
  const fresh = newTab();
  return { tabs: [...tabs, fresh], activeId: fresh.id };
}

function openParent(nodes: TreeNode[], parentId: string | null): TreeNode[] {
  if (parentId === null) return nodes;
  const at = nodes.findIndex((n) => n.id === parentId);
  if (at < 0 || nodes[at].open === true) return nodes;
  return replaceAt(nodes, at, nodeRecord({ ...nodes[at], open: true }));
}

function isBlank(text: string): boolean {
  return text.trim() === "";
}

function isProjectId(nodes: readonly TreeNode[], id: string): boolean {
  return nodes.some((n) => n.id === id && n.kind === "project");
}

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

// ---- the store ------------------------------------------------------------------------------

export function createDocStore(deps: InitFn | DocStoreDeps): DocStore {
  const { init, flush, markStarterDone, starterPack } =
    typeof deps === "function" ? { init: deps } : deps;
  const store: DocStore = createStore<DocStoreState>()((set, get) => ({
    ...emptyDocFields(),

    init: () => init(store),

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
        const kept = s.tabs.filter(
          (t) => t.nodeId !== undefined || !isBlank(t.content) || t.anchors.length > 0,
        );
        const tabs = [...kept, ...examples];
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

    addTab(fields) {
      const tab = newTab(fields);
      set({ tabs: [...get().tabs, tab], activeId: tab.id });
      return tab.id;
    },

    closeTab(id) {
      const s = get();
      const at = s.tabs.findIndex((t) => t.id === id);
      if (at < 0) return;
      const tab = s.tabs[at];
      const openBefore = s.tabs.filter(isOpenTab);
      const k = openBefore.findIndex((t) => t.id === id);
      const keep = tab.nodeId !== undefined || !isBlank(tab.content) || tab.anchors.length > 0;
      let tabs: Tab[];
      let images = s.images;
      if (keep) {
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

    applySync(data) {
      const s = get();
      const localNodes = new Map(s.nodes.map((n) => [n.id, n]));
      const nodes = data.nodes.map((n) => {
        const local = localNodes.get(n.id);
        return local && local.open !== undefined ? nodeRecord({ ...n, open: local.open }) : n;
      });

      const localTabs = new Map(s.tabs.map((t) => [t.id, t]));
      let rev = s.rev;
      const bumpRev = (id: string) => {
        if (rev === s.rev) rev = { ...s.rev };
        rev[id] = (rev[id] ?? 0) + 1;
      };
      const filed = data.docs.map((doc) => {
        const local = localTabs.get(doc.id);
        if (
          local &&
          local.title === doc.title &&
          local.content === doc.content &&
          local.nodeId === doc.nodeId &&
          local.autoTitle === doc.autoTitle &&
          sameJson(local.vars, doc.vars) &&
          sameJson(local.anchors, doc.anchors)
        ) {
          return local;
        }
        const base: Record<string, unknown> = local ? { ...local } : { open: false };
        delete base.autoTitle;
        const tab = tabRecord({
          ...base,
          id: doc.id,
          nodeId: doc.nodeId,
          title: doc.title,
          content: doc.content,
          vars: doc.vars,
          anchors: doc.anchors,
          ...(doc.autoTitle ? { autoTitle: true } : {}),
        });
        if (local && (local.content !== doc.content || !sameJson(local.anchors, doc.anchors)))
          bumpRev(doc.id);
        return tab;
      });

      const docIds = new Set(data.docs.map((d) => d.id));
      const images: ImagesMap = { ...s.images };
      for (const t of s.tabs) if (t.nodeId !== undefined && !docIds.has(t.id)) delete images[t.id];
      for (const doc of data.docs) images[doc.id] = doc.images;

      const loose = s.tabs.filter((t) => t.nodeId === undefined);
      const repaired = repairActive([...loose, ...filed], s.activeId);

      const localFolders = new Map(s.libFolders.map((f) => [f.id, f]));
      const libFolders = data.folders.map((f) => {
        const local = localFolders.get(f.id);
        return local && local.open !== undefined ? folderRecord({ ...f, open: local.open }) : f;
      });
      set({ ...repaired, nodes, images, rev, library: data.library, libFolders });
    },
  }));
  return store;
}

export type { AnchorRef };
