/** Records and a small document state for tests of the document store's actions. */
import {
  createDocStore,
  type DocFields,
  type DocStore,
  type DocStoreState,
} from "../store/docStore";
import { newTab } from "../store/queries";
import type { Anchor, LibraryItem, Tab } from "../store/records";
import { treeNode } from "./treeNodes";

/** An anchor linked to block srcId at [from, to). */
export const link = (id: string, srcId: string, rev = "1", from = 0, to = 1): Anchor => ({
  id,
  from,
  to,
  ref: { kind: "block", srcId, title: "B", rev, base: "x" },
});

/** An open tab titled by its id. */
export const tab = (id: string, extra: Partial<Tab> = {}): Tab =>
  newTab({ id, title: id, ...extra });

/** A block titled by its id, at version 1. */
export const item = (id: string, extra: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  kind: "snippet",
  title: id,
  content: `text ${id}`,
  version: 1,
  ...extra,
});

/**
 * Project P with folder F (collapsed) holding prompt n1 (tab t1), and project Q; loose tabs t2
 * (a picture on anchor a1, active), t3 (closed) and t4 (linked to block b1); blocks b1, b2
 * (limited to P and Q) and b3 (limited to P, in the collapsed folder f1).
 */
export function docFixture(): DocFields {
  return {
    tabs: [
      tab("t1", { nodeId: "n1", content: "filed" }),
      tab("t2", { content: "image here", anchors: [{ id: "a1", from: 0, to: 5 }] }),
      tab("t3", { content: "kept", open: false, closedAt: 5 }),
      tab("t4", { content: "uses b1", anchors: [link("a2", "b1")] }),
    ],
    activeId: "t2",
    library: [
      item("b1"),
      item("b2", { projectIds: ["P", "Q"] }),
      item("b3", { projectIds: ["P"], folderId: "f1" }),
    ],
    libFolders: [{ id: "f1", name: "Folder", open: false }],
    nodes: [
      treeNode("P", null, "project"),
      treeNode("F", "P", "folder", { open: false }),
      treeNode("n1", "F", "prompt", { tabId: "t1" }),
      treeNode("Q", null, "project"),
    ],
    ready: true,
    starter: false,
    images: { t2: { a1: "data:image/png;base64,AAAA" } },
    rev: {},
  };
}

/** A document store holding the fields (by default the fixture), loading nothing. */
export function storeWith(fields: DocFields = docFixture()): DocStore {
  const store = createDocStore(async () => {});
  store.setState(fields);
  return store;
}

/** One call of the store's actions. */
export type Act = (s: DocStoreState) => unknown;
