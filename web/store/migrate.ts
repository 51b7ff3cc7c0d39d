/**
 * Turning a stored payload, of the current or an older shape, into the store's records.
 * Nothing here trusts the file: every record is rebuilt through its constructor with the
 * fields the rest of the page relies on.
 */
import { translate } from "../i18n/translate";
import {
  anchorRecord,
  anchorRefRecord,
  folderRecord,
  historyEntryRecord,
  isRecord,
  libraryItemRecord,
  nodeRecord,
  tabRecord,
  type Anchor,
  type AnchorRef,
  type HistoryEntry,
  type ImagesMap,
  type LibFolder,
  type LibraryItem,
  type NodeKind,
  type Tab,
  type TreeNode,
  type Vars,
} from "./records";
import { isOpenTab, newTab } from "./queries";
import type { DocFields } from "./docStore";

type Json = Record<string, unknown>;

const isString = (v: unknown): v is string => typeof v === "string";
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const NODE_KINDS: readonly string[] = ["project", "folder", "prompt"];

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function cleanVars(value: unknown): Vars {
  if (!isRecord(value)) return {};
  return Object.fromEntries(Object.entries(value).filter(([, v]) => isString(v))) as Vars;
}

function cleanRef(value: unknown): AnchorRef | undefined | null {
  if (value === undefined) return undefined;
  if (!isRecord(value)) return null;
  const { kind, srcId, srcPath, title, rev, base, ignored } = value;
  if ((kind !== "block" && kind !== "tab") || !isString(srcId)) return null;
  return anchorRefRecord({
    kind,
    srcId,
    srcPath: isString(srcPath) ? srcPath : undefined,
    title: isString(title) ? title : "",
    rev: isString(rev) ? rev : isNumber(rev) ? String(rev) : "1",
    base: isString(base) ? base : "",
    ignored: isString(ignored) ? ignored : undefined,
  });
}

/** Anchors the editor can show: an id and a non-empty range inside the text. */
function cleanAnchors(value: unknown, length: number): Anchor[] {
  const out: Anchor[] = [];
  for (const a of list(value)) {
    if (!isRecord(a) || !isString(a.id)) continue;
    const { from, to } = a;
    if (!Number.isInteger(from) || !Number.isInteger(to)) continue;
    if ((from as number) < 0 || (from as number) >= (to as number) || (to as number) > length)
      continue;
    const ref = cleanRef(a.ref);
    if (ref === null) continue;
    out.push(anchorRecord({ id: a.id, from: from as number, to: to as number, ref }));
  }
  return out;
}

/**
 * A stored tab with the fields every view relies on; null when it has no id. Fields of
 * `patch` replace the stored ones (an undefined value removes the field).
 */
export function repairTab(value: unknown, patch: Partial<Tab> = {}): Tab | null {
  if (!isRecord(value) || !isString(value.id)) return null;
  const has = (key: keyof Tab) => Object.hasOwn(patch, key);
  const content = isString(value.content) ? value.content : "";
  return tabRecord(
    {
      id: value.id,
      title: isString(value.title) ? value.title : translate("common.untitled"),
      content,
      vars: cleanVars(value.vars),
      anchors: cleanAnchors(value.anchors, content.length),
      nodeId: has("nodeId") ? patch.nodeId : isString(value.nodeId) ? value.nodeId : undefined,
      open: has("open")
        ? patch.open
        : value.open === false
          ? false
          : value.open === true
            ? true
            : undefined,
      closedAt: has("closedAt")
        ? patch.closedAt
        : isNumber(value.closedAt)
          ? value.closedAt
          : undefined,
      autoTitle: value.autoTitle === true ? true : undefined,
      path: isString(value.path) ? value.path : undefined,
    },
    value,
  );
}

function repairNode(value: unknown): TreeNode | null {
  if (!isRecord(value) || !isString(value.id) || !NODE_KINDS.includes(value.kind as string))
    return null;
  const parentId = value.parentId;
  return nodeRecord(
    {
      id: value.id,
      // A parent of the wrong type becomes undefined, so that the node is dropped below.
      parentId: isString(parentId) ? parentId : parentId === null ? null : undefined,
      kind: value.kind as NodeKind,
      name: isString(value.name) ? value.name : "",
      tabId: isString(value.tabId) ? value.tabId : undefined,
      open: value.open === false ? false : value.open === true ? true : undefined,
    },
    value,
  );
}

export interface MigratedTree {
  tabs: Tab[];
  nodes: TreeNode[];
}

/** The tab and tree part of the load, including the tree's older shape (projects + projectId). */
export function migrateTabsAndNodes(stored: Json | null, newId: () => string): MigratedTree {
  const seenTabs = new Set<string>();
  const raw: Json[] = [];
  for (const entry of list(stored?.tabs)) {
    if (!isRecord(entry) || !isString(entry.id) || seenTabs.has(entry.id)) continue;
    seenTabs.add(entry.id);
    raw.push(entry);
  }

  let nodes: TreeNode[] = [];
  const seenNodes = new Set<string>();
  for (const entry of list(stored?.nodes)) {
    const node = repairNode(entry);
    if (!node || seenNodes.has(node.id)) continue;
    seenNodes.add(node.id);
    nodes.push(node);
  }

  const projects = list(stored?.projects);
  if ((stored?.nodes === undefined || stored?.nodes === null) && projects.length > 0) {
    for (const p of projects) {
      if (!isRecord(p) || !isString(p.id) || seenNodes.has(p.id)) continue;
      seenNodes.add(p.id);
      const name =
        p.name === undefined || p.name === null || p.name === "" ? "Projekt" : String(p.name);
      nodes.push(nodeRecord({ id: p.id, parentId: null, kind: "project", name }));
      for (const t of raw) {
        if (t.projectId !== p.id) continue;
        nodes.push(
          nodeRecord({
            id: newId(),
            parentId: p.id,
            kind: "prompt",
            name: "",
            tabId: t.id as string,
          }),
        );
      }
    }
  }

  // Dropping a node can orphan its children, so repeat until nothing more falls away.
  for (;;) {
    const nodeIds = new Set(nodes.map((n) => n.id));
    const kept = nodes.filter(
      (n) =>
        (n.kind !== "prompt" || (n.tabId !== undefined && seenTabs.has(n.tabId))) &&
        n.parentId !== undefined &&
        (n.parentId === null || nodeIds.has(n.parentId)),
    );
    if (kept.length === nodes.length) break;
    nodes = kept;
  }

  const filedBy = new Map<string, string>();
  for (const n of nodes)
    if (n.kind === "prompt" && n.tabId !== undefined) filedBy.set(n.tabId, n.id);
  const tabs: Tab[] = [];
  for (const entry of raw) {
    const tab = repairTab({
      ...entry,
      projectId: undefined,
      nodeId: filedBy.get(entry.id as string),
    });
    if (tab) tabs.push(tab);
  }
  return { tabs, nodes };
}

function cleanHistory(value: unknown): HistoryEntry[] {
  const out: HistoryEntry[] = [];
  for (const h of list(value)) {
    if (
      !isRecord(h) ||
      !isString(h.content) ||
      !isString(h.title) ||
      !isNumber(h.at) ||
      !isNumber(h.v)
    )
      continue;
    out.push(historyEntryRecord({ v: h.v, title: h.title, content: h.content, at: h.at }));
  }
  return out;
}

/** The item's list and its older single project, each once, limited to existing projects. */
function projectLimit(item: Json, projects: ReadonlySet<string>): string[] | undefined {
  const ids = item.projectIds;
  const single = item.projectId;
  const hasSingle = single !== undefined && single !== null;
  if (!Array.isArray(ids) && !hasSingle) return undefined;
  const out: string[] = [];
  const take = (p: unknown) => {
    if (isString(p) && projects.has(p) && !out.includes(p)) out.push(p);
  };
  if (Array.isArray(ids)) for (const p of ids) take(p);
  if (hasSingle) take(single);
  return out.length > 0 ? out : undefined;
}

/** Cleans library items against the project node ids and folder ids that exist. */
export function normalizeLibrary(
  items: readonly unknown[],
  projectIds: ReadonlySet<string> | readonly string[],
  folderIds: ReadonlySet<string> | readonly string[],
): LibraryItem[] {
  const projects =
    projectIds instanceof Set ? projectIds : new Set(projectIds as readonly string[]);
  const folders = folderIds instanceof Set ? folderIds : new Set(folderIds as readonly string[]);
  const out: LibraryItem[] = [];
  for (const item of items) {
    if (!isRecord(item) || !isString(item.id)) continue;
    const limit = projectLimit(item, projects);
    const history =
      Array.isArray(item.history) && item.history.length > 0 ? cleanHistory(item.history) : [];
    const version =
      Number.isInteger(item.version) && (item.version as number) >= 1
        ? (item.version as number)
        : 1;
    out.push(
      libraryItemRecord(
        {
          id: item.id,
          kind: item.kind === "template" ? "template" : "snippet",
          title: isString(item.title) ? item.title : "",
          content: isString(item.content) ? item.content : "",
          version,
          folderId:
            isString(item.folderId) && folders.has(item.folderId) ? item.folderId : undefined,
          projectIds: limit,
          history: history.length > 0 ? history : undefined,
          origin: isString(item.origin) ? item.origin : undefined,
        },
        item,
      ),
    );
  }
  return out;
}

function cleanFolders(value: unknown): LibFolder[] {
  const out: LibFolder[] = [];
  const seen = new Set<string>();
  for (const f of list(value)) {
    if (!isRecord(f) || !isString(f.id) || !isString(f.name) || seen.has(f.id)) continue;
    seen.add(f.id);
    out.push(
      folderRecord({ ...f, open: f.open === false ? false : f.open === true ? true : undefined }),
    );
  }
  return out;
}

/** Pictures as stored: only data URLs of images, under string keys. */
export function cleanImages(value: unknown): ImagesMap {
  if (!isRecord(value)) return {};
  const entries: [string, Record<string, string>][] = [];
  for (const [tabId, pictures] of Object.entries(value)) {
    if (!isRecord(pictures)) continue;
    const kept = Object.entries(pictures).filter(
      ([, url]) => isString(url) && url.startsWith("data:image/"),
    );
    entries.push([tabId, Object.fromEntries(kept) as Record<string, string>]);
  }
  return Object.fromEntries(entries);
}

/** The three seed items in the current language. */
export function seedLibrary(newId: () => string = () => crypto.randomUUID()): LibraryItem[] {
  const seed = (kind: "snippet" | "template", name: string) =>
    libraryItemRecord({
      id: newId(),
      kind,
      title: translate(`seed.${name}.title`),
      content: translate(`seed.${name}.content`),
      version: 1,
    });
  return [seed("snippet", "role"), seed("snippet", "format"), seed("template", "review")];
}

export interface LoadInput {
  stored: unknown;
  pictures: unknown;
  starterDone: boolean;
  newId: () => string;
}

/** The store's fields after a start, from what the files held. */
export function loadedFields(input: LoadInput): Omit<DocFields, "rev"> {
  const stored = isRecord(input.stored) ? input.stored : null;
  const { tabs, nodes } = migrateTabsAndNodes(stored, input.newId);
  const projects = new Set(nodes.filter((n) => n.kind === "project").map((n) => n.id));
  const libFolders = cleanFolders(stored?.libFolders);
  const firstStart = input.stored === null && !input.starterDone;
  let rawLibrary: unknown[];
  if (stored && stored.library !== undefined && stored.library !== null)
    rawLibrary = list(stored.library);
  else rawLibrary = firstStart ? [] : seedLibrary(input.newId);
  const library = normalizeLibrary(rawLibrary, projects, new Set(libFolders.map((f) => f.id)));

  const ids = new Set(tabs.map((t) => t.id));
  for (const entry of list(stored?.closed)) {
    if (
      !isRecord(entry) ||
      !isRecord(entry.tab) ||
      !isString(entry.tab.id) ||
      ids.has(entry.tab.id)
    )
      continue;
    // The older list of closed tabs knows nothing of the tree.
    const tab = repairTab(entry.tab, {
      nodeId: undefined,
      open: false,
      closedAt: isNumber(entry.at) ? entry.at : undefined,
    });
    if (!tab) continue;
    ids.add(tab.id);
    tabs.push(tab);
  }

  let activeId = stored && isString(stored.activeId) ? stored.activeId : "";
  const firstOpen = tabs.find(isOpenTab);
  if (firstOpen) {
    if (!tabs.some((t) => t.id === activeId && isOpenTab(t))) activeId = firstOpen.id;
  } else {
    const fresh = newTab({ id: input.newId() });
    tabs.push(fresh);
    activeId = fresh.id;
  }

  return {
    tabs,
    activeId,
    library,
    libFolders,
    nodes,
    images: cleanImages(input.pictures),
    ready: true,
    starter: firstStart,
  };
}
