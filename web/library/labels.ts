/** How a prompt that uses a block is named in lists: its place in the project tree, or its title. */
import { nodePath, type Tab, type TreeNode } from "../store";

export function promptLabel(
  tab: Pick<Tab, "title" | "nodeId">,
  nodes: readonly TreeNode[],
  tabs: readonly Tab[],
): string {
  if (tab.nodeId === undefined || !nodes.some((node) => node.id === tab.nodeId)) return tab.title;
  return nodePath(nodes, tabs, tab.nodeId).join(" / ");
}
