/** The sync's action: the merged synced parts replace the local ones. */
import {
  folderRecord,
  nodeRecord,
  tabRecord,
  type Anchor,
  type ImagesMap,
  type LibFolder,
  type LibraryItem,
  type TreeNode,
  type Vars,
} from "../records";
import { repairActive, sameJson, type GetDocs, type SetDocs } from "./edits";

/** A merged synced document. */
export interface SyncDoc {
  id: string;
  nodeId: string;
  title: string;
  content: string;
  vars: Vars;
  anchors: Anchor[];
  autoTitle?: boolean;
  images: Record<string, string>;
}

export interface SyncData {
  nodes: TreeNode[];
  docs: SyncDoc[];
  library: LibraryItem[];
  folders: LibFolder[];
}

export interface SyncActions {
  applySync(data: SyncData): void;
}

export function syncActions(set: SetDocs, get: GetDocs): SyncActions {
  return {
    applySync(data) {
      const s = get();
      const localNodes = new Map(s.nodes.map((n) => [n.id, n]));
      const nodes = data.nodes.map((n) => {
        const local = localNodes.get(n.id);
        return local && local.open !== undefined ? nodeRecord({ ...n, open: local.open }) : n;
      });

      const localTabs = new Map(s.tabs.map((t) => [t.id, t]));
      let rev = s.rev;
      const bumpRev = (id: string) => {
        if (rev === s.rev) rev = { ...s.rev };
        rev[id] = (rev[id] ?? 0) + 1;
      };
      const filed = data.docs.map((doc) => {
        const local = localTabs.get(doc.id);
        if (
          local &&
          local.title === doc.title &&
          local.content === doc.content &&
          local.nodeId === doc.nodeId &&
          local.autoTitle === doc.autoTitle &&
          sameJson(local.vars, doc.vars) &&
          sameJson(local.anchors, doc.anchors)
        ) {
          return local;
        }
        const base: Record<string, unknown> = local ? { ...local } : { open: false };
        delete base.autoTitle;
        const tab = tabRecord({
          ...base,
          id: doc.id,
          nodeId: doc.nodeId,
          title: doc.title,
          content: doc.content,
          vars: doc.vars,
          anchors: doc.anchors,
          ...(doc.autoTitle ? { autoTitle: true } : {}),
        });
        if (local && (local.content !== doc.content || !sameJson(local.anchors, doc.anchors)))
          bumpRev(doc.id);
        return tab;
      });

      const docIds = new Set(data.docs.map((d) => d.id));
      const images: ImagesMap = { ...s.images };
      for (const t of s.tabs) if (t.nodeId !== undefined && !docIds.has(t.id)) delete images[t.id];
      for (const doc of data.docs) images[doc.id] = doc.images;

      const loose = s.tabs.filter((t) => t.nodeId === undefined);
      const repaired = repairActive([...loose, ...filed], s.activeId);

      const localFolders = new Map(s.libFolders.map((f) => [f.id, f]));
      const libFolders = data.folders.map((f) => {
        const local = localFolders.get(f.id);
        return local && local.open !== undefined ? folderRecord({ ...f, open: local.open }) : f;
      });
      set({ ...repaired, nodes, images, rev, library: data.library, libFolders });
    },
  };
}
