/**
 * The three-way merge of the synced content: base (the last synced state), local (this
 * device now) and remote (the sync file). Pure: no files, no clock; the ids of conflict copies
 * and the label that marks them come from the caller.
 */
import { normalizeLibrary } from "../store/migrate";
import {
  isRecord,
  nodeRecord,
  type LibFolder,
  type LibraryItem,
  type TreeNode,
} from "../store/records";
import type { SyncData, SyncDoc } from "../store/docStore";
import { canonicalJson } from "./canonical";

export type { SyncData, SyncDoc };

export interface Conflict<T> {
  local: T;
  remote: T;
}

export interface MergeResult {
  merged: SyncData;
  conflicts: number;
}

interface Identified {
  id: string;
}

/** The default mark of conflict copies when the caller gives none. */
export const DEFAULT_CONFLICT_LABEL = "Konflikt";
/** Passes of the tree repairs: a deeper broken chain is cut there. */
const REPAIR_PASSES = 50;

export function emptySyncData(): SyncData {
  return { library: [], folders: [], nodes: [], docs: [] };
}

/** Records by id; when a list holds an id twice, the later record counts. */
function indexById<T extends Identified>(list: readonly T[]): Map<string, T> {
  const map = new Map<string, T>();
  for (const record of list) map.set(record.id, record);
  return map;
}

/** The distinct ids of a list in the order of their first occurrence. */
function idsInOrder(list: readonly Identified[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const { id } of list) {
    if (seen.has(id)) continue;
    seen.add(id);
    out.push(id);
  }
  return out;
}

/** True when the ids of base that `side` still holds come in another order there. */
function reordered(baseIds: readonly string[], sideIds: readonly string[]): boolean {
  const inBase = new Set(baseIds);
  const inSide = new Set(sideIds);
  const kept = baseIds.filter((id) => inSide.has(id));
  const sideOrder = sideIds.filter((id) => inBase.has(id));
  return kept.some((id, i) => sideOrder[i] !== id);
}

/** The merge of one list by record id, with the records both sides changed differently. */
export function mergeById<T extends Identified>(
  base: readonly T[],
  local: readonly T[],
  remote: readonly T[],
): { items: T[]; conflicts: Conflict<T>[] } {
  const b = indexById(base);
  const l = indexById(local);
  const r = indexById(remote);
  // Records are built with their keys in one order, so the plain JSON text settles almost
  // every comparison; only texts that differ are compared canonically.
  const plain = new Map<T, string>();
  const canonical = new Map<T, string>();
  const cached = (cache: Map<T, string>, record: T, make: (r: T) => string) => {
    let found = cache.get(record);
    if (found === undefined) {
      found = make(record);
      cache.set(record, found);
    }
    return found;
  };
  const same = (x: T | undefined, y: T | undefined) => {
    if (x === undefined || y === undefined) return x === y;
    if (x === y) return true;
    if (cached(plain, x, JSON.stringify) === cached(plain, y, JSON.stringify)) return true;
    return cached(canonical, x, canonicalJson) === cached(canonical, y, canonicalJson);
  };

  const baseIds = idsInOrder(base);
  const localIds = idsInOrder(local);
  const remoteIds = idsInOrder(remote);
  const visit = new Set([...baseIds, ...localIds, ...remoteIds]);
  const result = new Map<string, T>();
  const conflicts: Conflict<T>[] = [];
  for (const id of visit) {
    const B = b.get(id);
    const L = l.get(id);
    const R = r.get(id);
    let chosen: T | undefined;
    if (same(L, R)) chosen = L;
    else if (same(L, B)) chosen = R;
    else if (same(R, B)) chosen = L;
    else if (L !== undefined && R !== undefined) {
      chosen = L;
      conflicts.push({ local: L, remote: R });
    } else chosen = L ?? R;
    if (chosen !== undefined) result.set(id, chosen);
  }

  const remoteLeads = reordered(baseIds, remoteIds) && !reordered(baseIds, localIds);
  const [leading, other] = remoteLeads ? [remoteIds, localIds] : [localIds, remoteIds];
  const items: T[] = [];
  const placed = new Set<string>();
  for (const id of [...leading, ...other]) {
    const record = result.get(id);
    if (record === undefined || placed.has(id)) continue;
    placed.add(id);
    items.push(record);
  }
  return { items, conflicts };
}

function markedTitle(title: unknown, label: string): string {
  return `${typeof title === "string" ? title : ""} (${label})`;
}

/**
 * Gives every node of a parent cycle a way to a root: a node in a cycle goes back to this
 * device's parent, or the base's, when that ends the cycle (a node the file moved is tried
 * first); when neither does, the first node of the cycle becomes a root.
 */
export function breakParentCycles(
  nodes: TreeNode[],
  localById: ReadonlyMap<string, TreeNode>,
  baseById: ReadonlyMap<string, TreeNode>,
): TreeNode[] {
  const out = [...nodes];
  const at = new Map(out.map((n, i) => [n.id, i]));
  const parentOf = (id: string) => {
    const i = at.get(id);
    return i === undefined ? null : (out[i].parentId ?? null);
  };
  /** True when the chain of parents from `start` reaches `target` (or runs in a circle). */
  const reaches = (start: string | null, target: string) => {
    const seen = new Set<string>();
    for (let id = start; id !== null; id = parentOf(id)) {
      if (id === target || seen.has(id)) return true;
      seen.add(id);
    }
    return false;
  };
  const setParent = (id: string, parentId: string | null) => {
    const i = at.get(id)!;
    out[i] = nodeRecord({ ...out[i], parentId });
  };

  const done = new Set<string>();
  for (const node of nodes) {
    // Walk up from each node; a node met again on the same walk closes a cycle.
    for (;;) {
      const path: string[] = [];
      const onPath = new Set<string>();
      let id: string | null = node.id;
      while (id !== null && !done.has(id) && !onPath.has(id) && at.has(id)) {
        path.push(id);
        onPath.add(id);
        id = parentOf(id);
      }
      if (id === null || !onPath.has(id)) {
        for (const p of path) done.add(p);
        break;
      }
      const cycle = path.slice(path.indexOf(id));
      const moved = (n: string) => parentOf(n) !== (localById.get(n)?.parentId ?? null);
      const candidates = [...cycle.filter(moved), ...cycle.filter((n) => !moved(n))];
      let fixed = false;
      for (const candidate of candidates) {
        for (const alternative of [localById.get(candidate), baseById.get(candidate)]) {
          if (!alternative) continue;
          const parent = alternative.parentId ?? null;
          if (parent !== null && !at.has(parent)) continue;
          if (parent === parentOf(candidate) || reaches(parent, candidate)) continue;
          setParent(candidate, parent);
          fixed = true;
          break;
        }
        if (fixed) break;
      }
      if (!fixed) setParent(cycle[0], null);
    }
  }
  return out;
}

const hasId = (record: unknown): boolean => isRecord(record) && typeof record.id === "string";

/** The content with only records that can take part: objects with a text id (docs also with a
 * text node id), so that a damaged record from another device cannot reach the store. */
function identified(data: SyncData): SyncData {
  return {
    library: (data.library ?? []).filter(hasId),
    folders: (data.folders ?? []).filter(hasId),
    nodes: (data.nodes ?? []).filter(hasId),
    docs: (data.docs ?? []).filter((d) => hasId(d) && typeof d.nodeId === "string"),
  };
}

/** The merge of all four lists, with conflict copies and the repairs of the tree. */
export function mergeSyncData(
  baseData: SyncData,
  localData: SyncData,
  remoteData: SyncData,
  newId: () => string,
  label: string = DEFAULT_CONFLICT_LABEL,
): MergeResult {
  const base = identified(baseData);
  const local = identified(localData);
  const remote = identified(remoteData);
  const nodesMerge = mergeById<TreeNode>(base.nodes, local.nodes, remote.nodes);
  const docsMerge = mergeById<SyncDoc>(base.docs, local.docs, remote.docs);
  const libraryMerge = mergeById<LibraryItem>(base.library, local.library, remote.library);
  const foldersMerge = mergeById<LibFolder>(base.folders, local.folders, remote.folders);
  let nodes = nodesMerge.items;
  const docs = docsMerge.items;
  const library = libraryMerge.items;
  let conflicts = 0;

  // Copies of prompts that both sides changed, beside the kept local version.
  for (const { local: L, remote: R } of docsMerge.conflicts) {
    const node = nodes.find((n) => n.tabId === L.id);
    if (!node) continue;
    const docId = newId();
    const nodeId = newId();
    const copy: SyncDoc = { ...R, id: docId, nodeId, title: markedTitle(R.title, label) };
    delete copy.autoTitle;
    docs.push(copy);
    nodes.push(
      nodeRecord({ id: nodeId, parentId: node.parentId, kind: "prompt", name: "", tabId: docId }),
    );
    conflicts++;
  }
  for (const { remote: R } of libraryMerge.conflicts) {
    library.push({ ...R, id: newId(), title: markedTitle(R.title, label) });
    conflicts++;
  }

  // Repairs of the tree. Nodes missing from the merge are looked up in either side.
  const localById = indexById(local.nodes);
  const lookup = new Map([...localById, ...indexById(remote.nodes)]);
  const present = new Set(nodes.map((n) => n.id));
  const restore = (id: string) => {
    const found = lookup.get(id);
    if (found && !present.has(id)) {
      nodes.push(found);
      present.add(id);
    }
  };
  for (const doc of docs) if (!present.has(doc.nodeId)) restore(doc.nodeId);
  for (let pass = 0; pass < REPAIR_PASSES; pass++) {
    const before = nodes.length;
    for (const node of nodes.slice(0, before)) {
      if (node.parentId != null && !present.has(node.parentId)) restore(node.parentId);
    }
    if (nodes.length === before) break;
  }
  nodes = breakParentCycles(nodes, localById, indexById(base.nodes));

  const docIds = new Set(docs.map((d) => d.id));
  nodes = nodes.filter(
    (n) => n.kind !== "prompt" || (typeof n.tabId === "string" && docIds.has(n.tabId)),
  );
  for (let pass = 0; pass < REPAIR_PASSES; pass++) {
    const ids = new Set(nodes.map((n) => n.id));
    const kept = nodes.filter((n) => n.parentId == null || ids.has(n.parentId));
    if (kept.length === nodes.length) break;
    nodes = kept;
  }
  const keptIds = new Set(nodes.map((n) => n.id));
  const keptDocs = docs.filter((d) => keptIds.has(d.nodeId)).map((d) => ({ ...d }));

  const projects = new Set(nodes.filter((n) => n.kind === "project").map((n) => n.id));
  const folders = foldersMerge.items;
  const cleanLibrary = normalizeLibrary(library, projects, new Set(folders.map((f) => f.id)));
  return { merged: { library: cleanLibrary, folders, nodes, docs: keptDocs }, conflicts };
}
