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

/** Keys never copied from a stored record: ours, and the single project of the older shape. */
const skipSet = (keys: string[]) => new Set([...keys, "projectId", "__proto__"]);
const TAB_SKIP = skipSet(TAB_KEYS);
const ITEM_SKIP = skipSet(ITEM_KEYS);
const NODE_SKIP = skipSet(NODE_KEYS);
const FOLDER_SKIP = skipSet(FOLDER_KEYS);

/**
 * Our keys in our order (the first `required` always, the others when defined), then the
 * unknown keys of `rest`, a stored record whose other fields are kept as they were.
 */
function build<T>(
  keys: readonly string[],
  skip: ReadonlySet<string>,
  required: number,
  fields: Record<string, unknown>,
  rest: Record<string, unknown>,
): T {
  const out: Record<string, unknown> = {};
  for (let i = 0; i < keys.length; i++) {
    const key = keys[i];
    const value = fields[key];
    if (i < required || value !== undefined) out[key] = value;
  }
  for (const key in rest) {
    if (skip.has(key) || !Object.hasOwn(rest, key)) continue;
    const value = rest[key];
    if (value !== undefined) out[key] = value;
  }
  return out as T;
}

export function tabRecord(fields: Loose<Tab>, rest: Record<string, unknown> = fields): Tab {
  return build<Tab>(TAB_KEYS, TAB_SKIP, 5, fields, rest);
}

export function libraryItemRecord(
  fields: Loose<LibraryItem>,
  rest: Record<string, unknown> = fields,
): LibraryItem {
  return build<LibraryItem>(ITEM_KEYS, ITEM_SKIP, 5, fields, rest);
}

export function historyEntryRecord(fields: HistoryEntry): HistoryEntry {
  return { v: fields.v, title: fields.title, content: fields.content, at: fields.at };
}

export function folderRecord(
  fields: Loose<LibFolder>,
  rest: Record<string, unknown> = fields,
): LibFolder {
  return build<LibFolder>(FOLDER_KEYS, FOLDER_SKIP, 2, fields, rest);
}

export function nodeRecord(
  fields: Loose<TreeNode>,
  rest: Record<string, unknown> = fields,
): TreeNode {
  return build<TreeNode>(NODE_KEYS, NODE_SKIP, 4, fields, rest);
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
