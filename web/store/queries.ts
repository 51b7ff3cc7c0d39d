/** Pure queries over the document records. */
import { translate } from "../i18n/translate";
import { newId, tabRecord, type AnchorRef, type Tab, type TreeNode } from "./records";

/** Walks up the tree stop after this many steps, so a loop in parent links cannot hang them. */
const MAX_DEPTH = 200;

export function newTab(fields: Partial<Tab> = {}): Tab {
  return tabRecord({
    title: translate("common.untitled"),
    content: "",
    vars: {},
    anchors: [],
    ...fields,
    id: fields.id ?? newId(),
  });
}

export function isOpenTab(tab: Tab): boolean {
  return tab.open !== false;
}

/**
 * A text made of one part per tab, each part computed once per tab record and the whole once
 * per list of tabs: a keystroke replaces one record, so it costs that tab's part and a join,
 * however many tabs there are, and every view following the same list shares the text.
 */
export function perTabKey(part: (tab: Tab) => string): (tabs: readonly Tab[]) => string {
  const parts = new WeakMap<Tab, string>();
  const lists = new WeakMap<readonly Tab[], string>();
  return (tabs) => {
    let key = lists.get(tabs);
    if (key === undefined) {
      key = "";
      for (const tab of tabs) {
        let each = parts.get(tab);
        if (each === undefined) parts.set(tab, (each = part(tab)));
        key += each;
      }
      lists.set(tabs, key);
    }
    return key;
  };
}

/** What lists of tabs show of each tab, in a compact text that typing leaves alone. */
export const tabHeadsKey = perTabKey((t) =>
  JSON.stringify([t.id, t.title, t.nodeId ?? null, isOpenTab(t), /\S/.test(t.content)]),
);

export function isContainer(node: TreeNode): boolean {
  return node.kind !== "prompt";
}

export type RefState = "current" | "ignored" | "outdated";

export function refState(ref: AnchorRef, rev: string): RefState {
  if (rev === ref.rev) return "current";
  if (ref.ignored === rev) return "ignored";
  return "outdated";
}

function blockRefs(tab: Tab, itemId: string): AnchorRef[] {
  const refs: AnchorRef[] = [];
  for (const anchor of tab.anchors) {
    if (anchor.ref && anchor.ref.kind === "block" && anchor.ref.srcId === itemId)
      refs.push(anchor.ref);
  }
  return refs;
}

export function tabsUsingBlock(tabs: readonly Tab[], itemId: string): Tab[] {
  return tabs.filter((tab) =>
    tab.anchors.some((a) => a.ref?.kind === "block" && a.ref.srcId === itemId),
  );
}

export function usedBlockIds(tabs: readonly Tab[]): Set<string> {
  const ids = new Set<string>();
  for (const tab of tabs)
    for (const a of tab.anchors) if (a.ref?.kind === "block") ids.add(a.ref.srcId);
  return ids;
}

export interface BlockUse {
  id: string;
  title: string;
  nodeId?: string;
  rev: string;
  state: RefState;
}

const STATE_ORDER: Record<RefState, number> = { outdated: 0, ignored: 1, current: 2 };

export function blockUsage(
  tabs: readonly Tab[],
  itemId: string,
  version: number | undefined,
): BlockUse[] {
  const current = String(version ?? 1);
  const rows: BlockUse[] = [];
  for (const tab of tabs) {
    const refs = blockRefs(tab, itemId);
    if (refs.length === 0) continue;
    let state: RefState = "current";
    let rev = refs[0].rev;
    for (const ref of refs) {
      const s = refState(ref, current);
      if (STATE_ORDER[s] < STATE_ORDER[state]) state = s;
      if (Number(ref.rev) < Number(rev)) rev = ref.rev;
    }
    const row: BlockUse = { id: tab.id, title: tab.title, rev, state };
    if (tab.nodeId !== undefined) row.nodeId = tab.nodeId;
    rows.push(row);
  }
  // Array sort is stable: rows of equal state keep their list order.
  return rows.sort((a, b) => STATE_ORDER[a.state] - STATE_ORDER[b.state]);
}

export function childrenOf(nodes: readonly TreeNode[], parentId: string | null): TreeNode[] {
  return nodes.filter((n) => n.parentId === parentId);
}

function byId(nodes: readonly TreeNode[]): Map<string, TreeNode> {
  const map = new Map<string, TreeNode>();
  for (const n of nodes) if (!map.has(n.id)) map.set(n.id, n);
  return map;
}

function childMap(nodes: readonly TreeNode[]): Map<string | null, TreeNode[]> {
  const map = new Map<string | null, TreeNode[]>();
  for (const n of nodes) {
    const list = map.get(n.parentId);
    if (list) list.push(n);
    else map.set(n.parentId, [n]);
  }
  return map;
}

export function descendants(nodes: readonly TreeNode[], id: string): Set<string> {
  const children = childMap(nodes);
  const seen = new Set<string>();
  const stack = [id];
  while (stack.length > 0) {
    const current = stack.pop()!;
    for (const child of children.get(current) ?? []) {
      if (child.id === id || seen.has(child.id)) continue;
      seen.add(child.id);
      stack.push(child.id);
    }
  }
  return seen;
}

export function projectOf(nodes: readonly TreeNode[], nodeId: string): string | null {
  const map = byId(nodes);
  let node = map.get(nodeId);
  for (let step = 0; node && node.parentId !== null && step < MAX_DEPTH; step++) {
    node = map.get(node.parentId);
  }
  return node && node.parentId === null && node.kind === "project" ? node.id : null;
}

export function nodePath(
  nodes: readonly TreeNode[],
  tabs: readonly Tab[],
  nodeId: string,
): string[] {
  return pathThrough(byId(nodes), titlesOf(tabs), nodeId);
}

/**
 * "Project / Folder / Prompt" of each filed tab, by tab id: one lookup table for all tabs, so
 * that lists of tabs cost the number of tabs and not tabs times nodes.
 */
export function tabPaths(nodes: readonly TreeNode[], tabs: readonly Tab[]): Map<string, string> {
  const map = byId(nodes);
  const titles = titlesOf(tabs);
  const paths = new Map<string, string>();
  for (const tab of tabs)
    if (tab.nodeId && !paths.has(tab.id))
      paths.set(tab.id, pathThrough(map, titles, tab.nodeId).join(" / "));
  return paths;
}

function titlesOf(tabs: readonly Tab[]): Map<string, string> {
  const titles = new Map<string, string>();
  for (const t of tabs) if (!titles.has(t.id)) titles.set(t.id, t.title);
  return titles;
}

function pathThrough(
  map: ReadonlyMap<string, TreeNode>,
  titles: ReadonlyMap<string, string>,
  nodeId: string,
): string[] {
  const names: string[] = [];
  let node = map.get(nodeId);
  while (node && names.length < MAX_DEPTH) {
    if (node.kind === "prompt") {
      const title = node.tabId === undefined ? undefined : titles.get(node.tabId);
      names.push(title ?? "?");
    } else {
      names.push(node.name);
    }
    node = node.parentId === null ? undefined : map.get(node.parentId);
  }
  return names.reverse();
}

export interface TreeRow {
  node: TreeNode;
  depth: number;
}

export function flattenTree(nodes: readonly TreeNode[]): TreeRow[] {
  const children = childMap(nodes);
  const rows: TreeRow[] = [];
  const seen = new Set<string>();
  const visit = (parentId: string | null, depth: number) => {
    for (const node of children.get(parentId) ?? []) {
      if (seen.has(node.id)) continue;
      seen.add(node.id);
      rows.push({ node, depth });
      if (isContainer(node) && node.open !== false) visit(node.id, depth + 1);
    }
  };
  visit(null, 0);
  return rows;
}

export interface DropTarget {
  parentId: string | null;
  beforeId: string | null;
  hint: "before" | "after" | "into";
  targetId: string;
}

export function dropTarget(
  nodes: readonly TreeNode[],
  draggedId: string,
  targetId: string,
  ratio: number,
): DropTarget | null {
  const map = byId(nodes);
  const dragged = map.get(draggedId);
  const target = map.get(targetId);
  if (!dragged || !target || dragged.id === target.id) return null;
  if (descendants(nodes, draggedId).has(targetId)) return null;

  const beside = (row: TreeNode, after: boolean): DropTarget | null => {
    const siblings = childrenOf(nodes, row.parentId).filter((n) => n.id !== draggedId);
    const at = siblings.findIndex((n) => n.id === row.id);
    if (at < 0) return null;
    if (after) {
      const next = siblings[at + 1];
      return {
        parentId: row.parentId,
        beforeId: next ? next.id : null,
        hint: "after",
        targetId: row.id,
      };
    }
    return { parentId: row.parentId, beforeId: row.id, hint: "before", targetId: row.id };
  };

  if (dragged.kind === "project") {
    const top = projectOf(nodes, target.id);
    const q = top === null ? target : map.get(top)!;
    if (q.id === dragged.id) return null;
    return beside(q, ratio >= 0.5);
  }
  if (target.kind === "project" || (target.kind === "folder" && ratio >= 0.25 && ratio <= 0.75)) {
    const kids = childrenOf(nodes, target.id);
    if (kids.length > 0 && kids[kids.length - 1].id === draggedId) return null;
    return { parentId: target.id, beforeId: null, hint: "into", targetId: target.id };
  }
  const after = target.kind === "folder" ? ratio > 0.75 : ratio >= 0.5;
  return beside(target, after);
}

export function moveNodeIn(
  nodes: readonly TreeNode[],
  id: string,
  parentId: string | null,
  beforeId: string | null,
): TreeNode[] {
  const at = nodes.findIndex((n) => n.id === id);
  if (at < 0 || parentId === id) return nodes as TreeNode[];
  const node = nodes[at];
  // Projects are the roots and only they; prompts hold nothing; no node goes below itself.
  if ((node.kind === "project") !== (parentId === null)) return nodes as TreeNode[];
  if (parentId !== null) {
    const parent = nodes.find((n) => n.id === parentId);
    if (!parent || parent.kind === "prompt" || descendants(nodes, id).has(parentId))
      return nodes as TreeNode[];
  }
  const moved = node.parentId === parentId ? node : { ...node, parentId };
  const rest = nodes.filter((_, i) => i !== at);
  const before = beforeId === null ? -1 : rest.findIndex((n) => n.id === beforeId);
  if (before < 0) rest.push(moved);
  else rest.splice(before, 0, moved);
  return rest;
}
