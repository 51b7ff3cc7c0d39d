/**
 * Taking shared items into the library: matching a payload to the item it stands for, adding
 * or updating items, whole packs, and finding the code in a pasted text. A team workspace
 * takes its blocks in through the same operations.
 */
import { translate } from "../i18n/translate";
import { docStore, type DocStore, type LibraryItem } from "../store";
import {
  BLOCK_PREFIX,
  decodeBlockCode,
  decodePackCode,
  findCodeCandidates,
  PACK_PREFIX,
  ShareCodeError,
  type PackPayload,
  type SharePayload,
} from "./shareCode";

export type ImportState = "new" | "same" | "changed";

export interface ClassifiedItem {
  doc: SharePayload;
  existing: LibraryItem | null;
  state: ImportState;
}

export interface ImportWhere {
  folderId?: string | null;
  projectIds?: string[];
}

/** The item a payload stands for: the first whose id or origin is the payload's id. */
export function findLibMatch(
  library: readonly LibraryItem[],
  payload: Pick<SharePayload, "id">,
): LibraryItem | null {
  return library.find((item) => item.id === payload.id || item.origin === payload.id) ?? null;
}

export function importState(existing: LibraryItem | null, payload: SharePayload): ImportState {
  if (!existing) return "new";
  return existing.content === payload.content ? "same" : "changed";
}

/**
 * A new library item from a payload, at version 1 whatever the sharer's version, remembering
 * the shared id. It never takes over the active tab's project: no list means everywhere.
 */
export function importBlock(
  payload: SharePayload,
  where: ImportWhere = {},
  asCopy = false,
  store: DocStore = docStore,
): LibraryItem {
  const state = store.getState();
  const folderId =
    where.folderId && state.libFolders.some((f) => f.id === where.folderId)
      ? where.folderId
      : undefined;
  const added = state.addLib({
    kind: payload.kind,
    title: asCopy ? translate("import.copyTitle", { title: payload.title }) : payload.title,
    content: payload.content,
    origin: payload.id,
    folderId,
  });
  store.getState().setLibProjects(added.id, where.projectIds ?? []);
  return store.getState().library.find((item) => item.id === added.id) ?? added;
}

/** The shared text replaces the item's; its local version counts one change more. */
export function updateFromImport(
  existing: LibraryItem,
  payload: SharePayload,
  store: DocStore = docStore,
): void {
  const current = store.getState().library.find((item) => item.id === existing.id) ?? existing;
  store.getState().updateLib(current.id, {
    content: payload.content,
    version: (current.version ?? 1) + 1,
    origin: current.origin ?? payload.id,
  });
}

export function classifyPackItems(
  library: readonly LibraryItem[],
  pack: PackPayload,
): ClassifiedItem[] {
  return pack.items.map((doc) => {
    const existing = findLibMatch(library, doc);
    return { doc, existing, state: importState(existing, doc) };
  });
}

export interface PackOptions {
  update: boolean;
  prompts: boolean;
}

export interface PackResult {
  added: number;
  updated: number;
  tabs: number;
}

const folderKey = (name: string) => name.trim().toLowerCase();

export function importPack(
  pack: PackPayload,
  classified: readonly ClassifiedItem[],
  options: PackOptions,
  store: DocStore = docStore,
): PackResult {
  const fresh = classified.filter((c) => c.state === "new");
  if (fresh.length > 0) {
    const key = folderKey(pack.title);
    const folderId =
      store.getState().libFolders.find((f) => folderKey(f.name) === key)?.id ??
      store.getState().addLibFolder(pack.title);
    for (const c of fresh) importBlock(c.doc, { folderId }, false, store);
  }
  let updated = 0;
  if (options.update) {
    for (const c of classified) {
      if (c.state !== "changed" || !c.existing) continue;
      updateFromImport(c.existing, c.doc, store);
      updated++;
    }
  }
  let tabs = 0;
  if (options.prompts) {
    const known = new Set(store.getState().tabs.map((tab) => `${tab.title}\u0000${tab.content}`));
    for (const prompt of pack.prompts) {
      if (known.has(`${prompt.title}\u0000${prompt.content}`)) continue;
      store.getState().addTab({ title: prompt.title, content: prompt.content });
      tabs++;
    }
  }
  return { added: fresh.length, updated, tabs };
}

// ---- the code in a shared text ---------------------------------------------------------------

export type ImportProblem = "noCode" | "tooBig" | "invalid";

export type DecodedText =
  | { kind: "none" }
  | { kind: "block"; payload: SharePayload }
  | { kind: "pack"; pack: PackPayload }
  | { kind: "problem"; problem: ImportProblem };

/** Tries each candidate in order; the first that decodes wins. */
async function firstDecoded<T>(
  candidates: readonly string[],
  decode: (code: string) => Promise<T>,
): Promise<T | ImportProblem> {
  let tooBig = false;
  for (const candidate of candidates) {
    try {
      return await decode(candidate);
    } catch (error) {
      if (error instanceof ShareCodeError && error.reason === "size") tooBig = true;
    }
  }
  return tooBig ? "tooBig" : "invalid";
}

/**
 * What a shared text holds. A pack prefix followed by code characters decides for the pack:
 * such a text is never searched for a block code.
 */
export async function decodeSharedText(text: string): Promise<DecodedText> {
  if (text.trim() === "") return { kind: "none" };
  if (text.includes(PACK_PREFIX)) {
    const packs = findCodeCandidates(text, PACK_PREFIX);
    if (packs.length > 0) {
      const pack = await firstDecoded(packs, decodePackCode);
      return typeof pack === "string" ? { kind: "problem", problem: pack } : { kind: "pack", pack };
    }
  }
  const blocks = findCodeCandidates(text, BLOCK_PREFIX);
  if (blocks.length === 0) return { kind: "problem", problem: "noCode" };
  const payload = await firstDecoded(blocks, decodeBlockCode);
  return typeof payload === "string"
    ? { kind: "problem", problem: payload }
    : { kind: "block", payload };
}
