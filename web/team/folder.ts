/**
 * The team folder as the protocol sees it: three create-only operations bound to one root.
 * The protocol code takes a TeamFolder, so it runs the same on the host's folder and on the
 * in-memory folder of the tests.
 */
import { bridge } from "../bridge/bridge";

export interface TeamFolder {
  /** Sorted entry names of a folder; an empty list for a missing folder. */
  list(rel: string): Promise<string[]>;
  /** The file's text, or null when it is missing. */
  read(rel: string): Promise<string | null>;
  /** Writes a new file; fails when any entry of that name exists. */
  create(rel: string, text: string): Promise<void>;
}

/** The host's team folder commands for one root; errors pass through unchanged. */
export function teamFolder(root: string): TeamFolder {
  return {
    list: (rel) => bridge.teamDirList(root, rel),
    read: (rel) => bridge.teamFileRead(root, rel),
    create: async (rel, text) => {
      await bridge.teamFileCreate(root, rel, text);
    },
  };
}
