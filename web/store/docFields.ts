/** The fields of the document store, apart from its actions. */
import type { ImagesMap, LibFolder, LibraryItem, Tab, TreeNode } from "./records";

export interface DocFields {
  tabs: Tab[];
  activeId: string;
  library: LibraryItem[];
  libFolders: LibFolder[];
  nodes: TreeNode[];
  ready: boolean;
  starter: boolean;
  images: ImagesMap;
  rev: Record<string, number>;
}

export function emptyDocFields(): DocFields {
  return {
    tabs: [],
    activeId: "",
    library: [],
    libFolders: [],
    nodes: [],
    ready: false,
    starter: false,
    images: {},
    rev: {},
  };
}
