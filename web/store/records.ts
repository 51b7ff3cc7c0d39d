/**
 * The document records. Each is built through its one constructor, so that the keys of a
 * record always come in the same order: saving writes them as they stand and the sync compares
 * JSON texts. Fields that are absent are left out, never written as undefined.
 */

export type Vars = Record<string, string>;

export interface AnchorRef {
  kind: "block" | "tab";
  srcId: string;
  srcPath?: string;
  title: string;
  rev: string;
  base: string;
  ignored?: string;
}

export interface Anchor {
  id: string;
  from: number;
  to: number;
  ref?: AnchorRef;
}

export interface Tab {
  id: string;
  title: string;
  content: string;
  vars: Vars;
  anchors: Anchor[];
  nodeId?: string;
  open?: boolean;
  closedAt?: number;
  autoTitle?: boolean;
  path?: string;
}

export interface HistoryEntry {
  v: number;
  title: string;
  content: string;
  at: number;
}

export type LibraryKind = "snippet" | "template";

export interface LibraryItem {
  id: string;
  kind: LibraryKind;
  title: string;
  content: string;
  version: number;
  folderId?: string;
  projectIds?: string[];
  history?: HistoryEntry[];
  origin?: string;
}

export interface LibFolder {
  id: string;
  name: string;
  open?: boolean;
}

export type NodeKind = "project" | "folder" | "prompt";

export interface TreeNode {
  id: string;
  parentId: string | null;
  kind: NodeKind;
  name: string;
  tabId?: string;
  open?: boolean;
}

/** Pictures of recognised images: tab id → anchor id → data URL. */
export type ImagesMap = Record<string, Record<string, string>>;

/** The stored document payload of state.json. */
export interface DocState {
  tabs: Tab[];
  activeId: string;
  library: LibraryItem[];
  libFolders: LibFolder[];
  nodes: TreeNode[];
}

/** Fields a caller may pass; unknown extra fields of stored records are kept after ours. */
type Loose<T> = { [K in keyof T]?: T[K] | undefined } & Record<string, unknown>;

const TAB_KEYS = [
  "id",
  "title",
  "content",
  "vars",
  "anchors",
  "nodeId",
  "open",
  "closedAt",
  "autoTitle",
  "path",
];
const ITEM_KEYS = [
  "id",
  "kind",
  "title",
  "content",
  "version",
  "folderId",
  "projectIds",
  "history",
  "origin",
];
const NODE_KEYS = ["id", "parentId", "kind", "name", "tabId", "open"];
const FOLDER_KEYS = ["id", "name", "open"];

function build<T>(keys: readonly string[], required: number, fields: Record<string, unknown>): T {
  const out: Record<string, unknown> = {};
  for (let i = 0; i < keys.length; i++) {
    const key = keys[i];
    const value = fields[key];
    if (i < required || value !== undefined) out[key] = value;
  }
  for (const key in fields) {
    if (!Object.hasOwn(fields, key) || keys.includes(key) || key === "__proto__") continue;
    const value = fields[key];
    if (value !== undefined) out[key] = value;
  }
  return out as T;
}

export function tabRecord(fields: Loose<Tab>): Tab {
  return build<Tab>(TAB_KEYS, 5, fields);
}

export function libraryItemRecord(fields: Loose<LibraryItem>): LibraryItem {
  return build<LibraryItem>(ITEM_KEYS, 5, fields);
}

export function historyEntryRecord(fields: HistoryEntry): HistoryEntry {
  return { v: fields.v, title: fields.title, content: fields.content, at: fields.at };
}

export function folderRecord(fields: Loose<LibFolder>): LibFolder {
  return build<LibFolder>(FOLDER_KEYS, 2, fields);
}

export function nodeRecord(fields: Loose<TreeNode>): TreeNode {
  return build<TreeNode>(NODE_KEYS, 4, fields);
}

export function anchorRefRecord(fields: AnchorRef): AnchorRef {
  const ref: AnchorRef = { kind: fields.kind, srcId: fields.srcId } as AnchorRef;
  if (fields.srcPath !== undefined) ref.srcPath = fields.srcPath;
  ref.title = fields.title;
  ref.rev = fields.rev;
  ref.base = fields.base;
  if (fields.ignored !== undefined) ref.ignored = fields.ignored;
  return ref;
}

export function anchorRecord(fields: Anchor): Anchor {
  const anchor: Anchor = { id: fields.id, from: fields.from, to: fields.to };
  if (fields.ref !== undefined) anchor.ref = fields.ref;
  return anchor;
}

export function docStateRecord(s: DocState): DocState {
  return {
    tabs: s.tabs,
    activeId: s.activeId,
    library: s.library,
    libFolders: s.libFolders,
    nodes: s.nodes,
  };
}

export function newId(): string {
  return crypto.randomUUID();
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
