/** The synced content of the document store: what leaves this device in the sync file. */
import type { DocFields, SyncData, SyncDoc } from "../store/docStore";
import type { LibFolder, Tab, TreeNode } from "../store/records";

type SnapshotSource = Pick<DocFields, "tabs" | "library" | "libFolders" | "nodes" | "images">;

function withoutOpen<T extends { open?: boolean }>(record: T): Omit<T, "open"> {
  const { open: _open, ...rest } = record;
  return rest;
}

/** A filed tab as it travels: its own fields only, and its pictures. */
export function syncDocOf(tab: Tab & { nodeId: string }, images: Record<string, string>): SyncDoc {
  const doc: SyncDoc = {
    id: tab.id,
    nodeId: tab.nodeId,
    title: tab.title,
    content: tab.content,
    vars: tab.vars,
    anchors: tab.anchors,
  } as SyncDoc;
  if (tab.autoTitle === true) doc.autoTitle = true;
  doc.images = images;
  return doc;
}

/** Library, folders, project tree and the prompts in it; loose tabs stay on the device. */
export function syncSnapshot(state: SnapshotSource): SyncData {
  const docs: SyncDoc[] = [];
  for (const tab of state.tabs) {
    if (tab.nodeId === undefined) continue;
    docs.push(syncDocOf(tab as Tab & { nodeId: string }, state.images[tab.id] ?? {}));
  }
  return {
    library: state.library.map((item) => ({ ...item })),
    folders: state.libFolders.map((f) => withoutOpen(f) as LibFolder),
    nodes: state.nodes.map((n) => withoutOpen(n) as TreeNode),
    docs,
  };
}
