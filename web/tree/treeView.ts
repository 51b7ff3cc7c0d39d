/** What the project tree and the list of loose prompts show, computed from the store. */
import { descendants, isContainer, isOpenTab, perTabKey, type Tab, type TreeNode } from "../store";

export interface FiledTab {
  title: string;
  open: boolean;
  nodeId: string;
}

/**
 * The filed tabs in a compact text (id, title, open flag, node id of each), so the tree
 * redraws when one of these changes and not while a prompt is typed into.
 */
export function filedTabsKey(tabs: readonly Tab[]): string {
  return `[${filedRows(tabs).slice(1)}]`;
}

const filedRows = perTabKey((t) =>
  t.nodeId === undefined ? "" : `,${JSON.stringify([t.id, t.title, isOpenTab(t), t.nodeId])}`,
);

export function filedTabsOf(key: string): Map<string, FiledTab> {
  const rows = JSON.parse(key) as [string, string, boolean, string][];
  return new Map(rows.map(([id, title, open, nodeId]) => [id, { title, open, nodeId }]));
}

/** A prompt shows its tab's title ("?" without a tab), a project or folder its name. */
export function rowLabel(node: TreeNode, filed: ReadonlyMap<string, FiledTab>): string {
  if (node.kind !== "prompt") return node.name;
  return (node.tabId !== undefined && filed.get(node.tabId)?.title) || "?";
}

const holdsText = (tab: Tab) => /\S/.test(tab.content) || tab.anchors.length > 0;

/** The prompts filed in no project that hold something. */
export function looseTabs(tabs: readonly Tab[]): Tab[] {
  return tabs.filter((t) => t.nodeId === undefined && holdsText(t));
}

/** Open loose prompts in tab order, then closed ones, latest closed first; then the search. */
export function explorerList(loose: readonly Tab[], search: string): Tab[] {
  const open = loose.filter(isOpenTab);
  const closed = loose
    .map((tab, at) => ({ tab, at }))
    .filter(({ tab }) => !isOpenTab(tab))
    .sort((a, b) => (b.tab.closedAt ?? 0) - (a.tab.closedAt ?? 0) || a.at - b.at)
    .map(({ tab }) => tab);
  const needle = search.trim().toLowerCase();
  const all = [...open, ...closed];
  if (needle === "") return all;
  return all.filter(
    (t) => t.title.toLowerCase().includes(needle) || t.content.toLowerCase().includes(needle),
  );
}

/** The first line with text, trimmed, at most 90 characters; "–" when there is none. */
export function summaryLine(content: string): string {
  // Line by line from the start: a huge prompt is not split whole for every redraw.
  for (let start = 0; start <= content.length;) {
    const end = content.indexOf("\n", start);
    const stop = end < 0 ? content.length : end;
    const first = content.slice(start, stop).search(/\S/);
    if (first >= 0) {
      const from = start + first;
      const head = content.slice(from, Math.min(stop, from + 90));
      // The line's trailing blanks count only when nothing but blanks follows the first 90.
      return /\S/.test(content.slice(from + 90, stop)) ? head : head.trimEnd();
    }
    if (end < 0) break;
    start = end + 1;
  }
  return "–";
}

export interface FilingTarget {
  node: TreeNode;
  depth: number;
}

/** Every project and folder, depth-first in sibling order, collapsed or not. */
export function filingTargets(nodes: readonly TreeNode[]): FilingTarget[] {
  const targets: FilingTarget[] = [];
  const seen = new Set<string>();
  const visit = (parentId: string | null, depth: number) => {
    for (const node of nodes) {
      if (node.parentId !== parentId || !isContainer(node) || seen.has(node.id)) continue;
      seen.add(node.id);
      targets.push({ node, depth });
      visit(node.id, depth + 1);
    }
  };
  visit(null, 0);
  return targets;
}

type Translate = (key: string, vars?: Record<string, string | number>) => string;

/** The question before a node is deleted, with what it takes along. */
export function deleteQuestion(
  node: TreeNode,
  nodes: readonly TreeNode[],
  label: string,
  t: Translate,
): string {
  const ids = descendants(nodes, node.id);
  let n = nodes.filter((x) => ids.has(x.id) && x.kind === "prompt").length;
  if (node.kind === "prompt") n += 1;
  const what =
    node.kind === "prompt"
      ? t("tree.whatPrompt", { name: label })
      : t(node.kind === "project" ? "tree.whatProject" : "tree.whatFolder", { name: node.name });
  const detail =
    node.kind === "prompt"
      ? t("tree.deleteContent")
      : n === 0
        ? t("tree.deleteEmpty")
        : n === 1
          ? t("tree.deleteContainsOne")
          : t("tree.deleteContainsMany", { n });
  return t("tree.deleteAsk", { what, detail });
}
