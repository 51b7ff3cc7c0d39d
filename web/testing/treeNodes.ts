/** Project-tree nodes for page tests. */
import { nodeRecord, type TreeNode } from "../store/records";

/**
 * A node as the store keeps it. Projects and folders are named by their id; a prompt's name is
 * empty, as stored (its title is its tab's).
 */
export function treeNode(
  id: string,
  parentId: string | null,
  kind: TreeNode["kind"],
  extra: Partial<TreeNode> = {},
): TreeNode {
  return nodeRecord({ id, parentId, kind, name: kind === "prompt" ? "" : id, ...extra });
}
