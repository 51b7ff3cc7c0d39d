/**
 * Project files (.kvproj): one project of the tree with its folders, its prompts (with their
 * linked ranges and pictures) and the library items limited to it. An import adds the file's
 * project as a new one with new ids for everything; it never merges.
 */
import {
  anchorRecord,
  anchorRefRecord,
  descendants,
  isRecord,
  libraryItemRecord,
  nodeRecord,
  tabRecord,
  type Anchor,
  type DocState,
  type ImagesMap,
  type LibraryKind,
  type NodeKind,
  type TreeNode,
} from "../store";
import type { ProjectBundle } from "../store/actions/tree";
import { promptPayload, type PromptPayload } from "./promptFile";
import { readAnchors, readImages, readVars } from "./received";

/** A node record of the file: the fields of a tree node, the project's parent null. */
export type ProjectNode = TreeNode;

/** A prompt of the file, in the payload prompt files carry without their header. */
export type ProjectDoc = PromptPayload;

export interface ProjectBlock {
  id: string;
  title: string;
  content: string;
  kind: LibraryKind;
  version: number;
}

export interface ProjectFile {
  format: "kavrin-project";
  version: number;
  name: string;
  nodes: ProjectNode[];
  docs: ProjectDoc[];
  blocks: ProjectBlock[];
}

export type ProjectFileError = "broken" | "not-project" | "too-new";

export class ProjectFileFailure extends Error {
  constructor(readonly code: ProjectFileError) {
    super(code);
  }
}

export interface ImportedProject extends ProjectBundle {
  rootId: string;
}

/** The file of one project of the store; fails when no project has that id. */
export function exportProjectData(
  state: Pick<DocState, "nodes" | "tabs" | "library"> & { images: ImagesMap },
  projectId: string,
): ProjectFile {
  const project = state.nodes.find((n) => n.id === projectId && n.kind === "project");
  if (!project) throw new Error("Projekt nicht gefunden");
  const exported = descendants(state.nodes, projectId);
  exported.add(projectId);
  const nodes = state.nodes.filter((n) => exported.has(n.id));
  const tabs = new Map(state.tabs.map((t) => [t.id, t]));
  const docs: ProjectDoc[] = [];
  for (const node of nodes) {
    const tab = node.kind === "prompt" && node.tabId !== undefined ? tabs.get(node.tabId) : null;
    if (!tab) continue;
    docs.push(promptPayload(tab, state.images));
  }
  return {
    format: "kavrin-project",
    version: 1,
    name: project.name,
    nodes: nodes.map((n) =>
      nodeRecord({
        id: n.id,
        parentId: n.id === projectId ? null : (n.parentId ?? null),
        kind: n.kind,
        name: n.kind === "prompt" ? "" : n.name,
        tabId: n.kind === "prompt" ? n.tabId : undefined,
        open: n.open === true ? true : undefined,
      }),
    ),
    docs,
    blocks: state.library
      .filter((item) => item.projectIds?.includes(projectId))
      .map((item) => ({
        id: item.id,
        title: item.title,
        content: item.content,
        kind: item.kind,
        version: item.version ?? 1,
      })),
  };
}

const KINDS: readonly string[] = ["project", "folder", "prompt"];
const isString = (value: unknown): value is string => typeof value === "string";
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function readNode(entry: unknown): ProjectNode | null {
  if (!isRecord(entry)) return null;
  const { id, kind, parentId, name, tabId, open } = entry;
  if (!isString(id) || !isString(kind) || !KINDS.includes(kind)) return null;
  if (parentId !== null && !isString(parentId)) return null;
  return nodeRecord({
    id,
    parentId,
    kind: kind as NodeKind,
    name: isString(name) ? name : "",
    tabId: isString(tabId) ? tabId : undefined,
    open: typeof open === "boolean" ? open : undefined,
  });
}

function readDoc(entry: unknown): ProjectDoc | null {
  if (!isRecord(entry) || !isString(entry.id)) return null;
  const content = isString(entry.content) ? entry.content : "";
  const images = readImages(entry.images);
  return {
    id: entry.id,
    title: isString(entry.title) ? entry.title : "",
    content,
    vars: readVars(entry.vars),
    anchors: readAnchors(entry.anchors, content, images),
    images,
  };
}

function readBlock(entry: unknown): ProjectBlock | null {
  if (!isRecord(entry)) return null;
  const { id, title, content, kind, version } = entry;
  if (!isString(id) || !isString(title) || !isString(content)) return null;
  if (kind !== "snippet" && kind !== "template") return null;
  const whole = Number.isInteger(version) && (version as number) > 0;
  return { id, title, content, kind, version: whole ? (version as number) : 1 };
}

/**
 * The nodes that hang from the single root through their parents, first of each id winning:
 * a damaged file can neither make a cycle nor leave a node without its parent. Projects stay
 * roots, and only projects and folders have children.
 */
function reachableNodes(nodes: ProjectNode[], root: ProjectNode): ProjectNode[] {
  const first = new Map<string, ProjectNode>();
  for (const node of nodes) if (!first.has(node.id)) first.set(node.id, node);
  const children = new Map<string, ProjectNode[]>();
  for (const node of first.values()) {
    if (node.id === root.id || node.parentId === null || node.kind === "project") continue;
    const siblings = children.get(node.parentId) ?? [];
    siblings.push(node);
    children.set(node.parentId, siblings);
  }
  const kept = new Set<ProjectNode>([root]);
  const queue = [root];
  while (queue.length > 0) {
    const parent = queue.pop()!;
    if (parent.kind === "prompt") continue;
    for (const child of children.get(parent.id) ?? []) {
      if (kept.has(child)) continue;
      kept.add(child);
      queue.push(child);
    }
  }
  return nodes.filter((node) => kept.has(node));
}

/** The entries with an id not seen before, in their order. */
function firstById<T>(entries: T[], key: (entry: T) => string | undefined): T[] {
  const seen = new Set<string>();
  return entries.filter((entry) => {
    const id = key(entry);
    if (id === undefined) return true;
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}

/** The project file in a text, cleaned; fails with a `ProjectFileFailure`. */
export function parseProjectFile(text: string): ProjectFile {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new ProjectFileFailure("broken");
  }
  if (!isRecord(value) || value.format !== "kavrin-project")
    throw new ProjectFileFailure("not-project");
  const version = value.version;
  if (typeof version !== "number" || version > 1) throw new ProjectFileFailure("too-new");

  const passed = list(value.nodes)
    .map(readNode)
    .filter((n): n is ProjectNode => n !== null);
  const roots = passed.filter((n) => n.parentId === null);
  if (roots.length !== 1 || roots[0].kind !== "project") throw new ProjectFileFailure("broken");
  const root = roots[0];

  const docs = firstById(
    list(value.docs)
      .map(readDoc)
      .filter((d): d is ProjectDoc => d !== null),
    (d) => d.id,
  );
  const blocks = firstById(
    list(value.blocks)
      .map(readBlock)
      .filter((b): b is ProjectBlock => b !== null),
    (b) => b.id,
  );
  const docIds = new Set(docs.map((d) => d.id));
  // One prompt node per document: the first one names it.
  const nodes = firstById(
    reachableNodes(passed, root).filter(
      (n) => n.kind !== "prompt" || (n.tabId !== undefined && docIds.has(n.tabId)),
    ),
    (n) => (n.kind === "prompt" ? n.tabId : undefined),
  );
  const named = (name: unknown) => (isString(name) && /\S/.test(name) ? name : null);
  return {
    format: "kavrin-project",
    version,
    name: named(value.name) ?? named(root.name) ?? "Projekt",
    nodes,
    docs,
    blocks,
  };
}

/** The file's project with new ids from `newId`, ready for the store's `importProject`. */
export function remapProject(file: ProjectFile, newId: () => string): ImportedProject {
  const nodeIds = new Map(file.nodes.map((n) => [n.id, newId()]));
  const docIds = new Map(file.docs.map((d) => [d.id, newId()]));
  const blockIds = new Map(file.blocks.map((b) => [b.id, newId()]));
  const rootId = nodeIds.get(file.nodes.find((n) => n.parentId === null)!.id)!;

  const docNode = new Map<string, string>();
  let firstDoc: string | undefined;
  const nodes = file.nodes.map((node) => {
    const id = nodeIds.get(node.id)!;
    if (node.kind === "prompt" && node.tabId !== undefined) {
      docNode.set(node.tabId, id);
      firstDoc ??= node.tabId;
    }
    return nodeRecord({
      id,
      parentId: node.parentId === null ? null : nodeIds.get(node.parentId)!,
      kind: node.kind,
      name: node.name,
      tabId:
        node.kind === "prompt" && node.tabId !== undefined ? docIds.get(node.tabId) : undefined,
      open: node.open,
    });
  });

  const repoint = (anchor: Anchor): Anchor => {
    let ref = anchor.ref;
    if (ref?.kind === "tab" && docIds.has(ref.srcId))
      ref = anchorRefRecord({ ...ref, srcId: docIds.get(ref.srcId)!, srcPath: undefined });
    else if (ref?.kind === "block" && blockIds.has(ref.srcId))
      ref = anchorRefRecord({ ...ref, srcId: blockIds.get(ref.srcId)! });
    return anchorRecord({ id: anchor.id, from: anchor.from, to: anchor.to, ref });
  };

  const tabs = file.docs.map((doc) =>
    tabRecord({
      id: docIds.get(doc.id)!,
      title: doc.title,
      content: doc.content,
      vars: { ...doc.vars },
      anchors: doc.anchors.map(repoint),
      nodeId: docNode.get(doc.id),
      open: doc.id === firstDoc,
    }),
  );
  const images: ImagesMap = Object.fromEntries(
    file.docs
      .filter((doc) => Object.keys(doc.images).length > 0)
      .map((doc) => [docIds.get(doc.id)!, { ...doc.images }]),
  );

  return {
    rootId,
    firstTabId: firstDoc !== undefined ? docIds.get(firstDoc) : undefined,
    nodes,
    tabs,
    images,
    library: file.blocks.map((block) =>
      libraryItemRecord({
        id: blockIds.get(block.id)!,
        kind: block.kind,
        title: block.title,
        content: block.content,
        version: block.version,
        projectIds: [rootId],
      }),
    ),
  };
}
