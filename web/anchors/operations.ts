/**
 * What the user does with linked ranges: insert a source's text as a link, link a range that
 * is already there, update, ignore, unlink, remove and restore. Each operation that changes an
 * editor does so in one transaction; one given an anchor, ref or source that is not there does
 * nothing.
 */
import { isolateHistory } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { bridge } from "../bridge/bridge";
import { isLiveView, viewForTab } from "../editor/liveEditors";
import { translate } from "../i18n/translate";
import {
  anchorRecord,
  anchorRefRecord,
  docStore,
  libraryItemRecord,
  newId,
  refState,
  type Anchor,
  type AnchorRef,
} from "../store";
import {
  addAnchorEffect,
  anchorsOf,
  findAnchor,
  overlapsAnchor,
  removeAnchorEffect,
  setAnchorRangeEffect,
  setAnchorRefEffect,
  tabIdFacet,
} from "./field";
import { resolveRef, storedPicture, type ResolvedSource } from "./resolve";

/** The fields of a link the caller gives; the base text is the inserted text itself. */
export type LinkFields = Omit<AnchorRef, "base" | "ignored">;

/** The locate operation of the prompt files, installed by them. */
export const anchorHooks: {
  locate?: (tabId: string, ref: AnchorRef) => boolean | Promise<boolean>;
} = {};

// An operation is one step of the undo history of its own, never merged with typing.
const ownStep = isolateHistory.of("full");

/** A link to the source with its title and revision, holding `base` as inserted; nothing ignored. */
function linkRef(fields: LinkFields, base: string): AnchorRef {
  return anchorRefRecord({
    kind: fields.kind,
    srcId: fields.srcId,
    srcPath: fields.srcPath,
    title: fields.title,
    rev: fields.rev,
    base,
  });
}

/**
 * Inserts `text` at the selection as a linked range on lines of its own: a line break goes
 * before it unless it starts a line, and after it unless it ends with one or a line break
 * follows; the link covers the text alone. The cursor goes to the start of the line after it.
 */
export function insertLinked(view: EditorView, fields: LinkFields, text: string): void {
  if (text === "") return;
  const { from, to } = view.state.selection.main;
  const doc = view.state.doc;
  const lead = from > 0 && doc.sliceString(from - 1, from) !== "\n" ? "\n" : "";
  const endsLine = text.endsWith("\n");
  const tail = endsLine || doc.sliceString(to, to + 1) === "\n" ? "" : "\n";
  const start = from + lead.length;
  view.dispatch({
    changes: { from, to, insert: lead + text + tail },
    selection: { anchor: start + text.length + (endsLine ? 0 : 1) },
    effects: addAnchorEffect.of(
      anchorRecord({
        id: newId(),
        from: start,
        to: start + text.length,
        ref: linkRef(fields, text),
      }),
    ),
    annotations: ownStep,
    scrollIntoView: true,
  });
}

/**
 * Links [from, to) as it stands, putting it on lines of its own. Refused (false) for an empty
 * range and for one that overlaps another anchor.
 */
export function linkRange(view: EditorView, from: number, to: number, fields: LinkFields): boolean {
  if (to <= from || overlapsAnchor(view.state, from, to)) return false;
  const doc = view.state.doc;
  const text = doc.sliceString(from, to);
  const lead = from > 0 && doc.sliceString(from - 1, from) !== "\n" ? "\n" : "";
  const tail =
    to < doc.length && doc.sliceString(to, to + 1) !== "\n" && !text.endsWith("\n") ? "\n" : "";
  const changes = [];
  if (lead) changes.push({ from, insert: lead });
  if (tail) changes.push({ from: to, insert: tail });
  view.dispatch({
    changes,
    effects: addAnchorEffect.of(
      anchorRecord({
        id: newId(),
        from: from + lead.length,
        to: to + lead.length,
        ref: linkRef(fields, text),
      }),
    ),
    annotations: ownStep,
  });
  return true;
}

/** Asks before an update throws away local changes; a failing dialog counts as no. */
async function confirmDiscard(): Promise<boolean> {
  try {
    return await bridge.ask(translate("anc.dirtyAsk"), {
      title: translate("anc.update"),
      kind: "warning",
    });
  } catch {
    return false;
  }
}

function updatedRef(ref: AnchorRef, source: ResolvedSource): AnchorRef {
  return linkRef({ ...ref, title: source.title, rev: source.rev }, source.content);
}

/**
 * Replaces the linked text by its source as read now. A range changed here is replaced only
 * after the user agreed; the answer may take a while, so the range is looked up again after it.
 */
export async function updateAnchor(view: EditorView, anchorId: string): Promise<void> {
  const anchor = findAnchor(view.state, anchorId);
  if (!anchor?.ref) return;
  const source = resolveRef(anchor.ref);
  if (!source) return;
  if (view.state.sliceDoc(anchor.from, anchor.to) !== anchor.ref.base) {
    if (!(await confirmDiscard())) return;
    if (!isLiveView(view)) return;
  }
  const now = findAnchor(view.state, anchorId);
  if (!now?.ref) return;
  view.dispatch({
    changes: { from: now.from, to: now.to, insert: source.content },
    effects: [
      setAnchorRangeEffect.of({
        id: anchorId,
        from: now.from,
        to: now.from + source.content.length,
      }),
      setAnchorRefEffect.of({ id: anchorId, ref: updatedRef(now.ref, source) }),
    ],
    annotations: ownStep,
  });
}

/** Hides the notice of the source's present revision until it moves on again. */
export function ignoreAnchor(view: EditorView, anchorId: string): void {
  const anchor = findAnchor(view.state, anchorId);
  if (!anchor?.ref) return;
  const source = resolveRef(anchor.ref);
  if (!source) return;
  view.dispatch({
    effects: setAnchorRefEffect.of({
      id: anchorId,
      ref: anchorRefRecord({ ...anchor.ref, ignored: source.rev }),
    }),
    annotations: ownStep,
  });
}

/** The text stays; a recognised image keeps its anchor and picture without the link. */
export function unlinkAnchor(view: EditorView, anchorId: string): void {
  const anchor = findAnchor(view.state, anchorId);
  if (!anchor) return;
  const tabId = view.state.facet(tabIdFacet);
  view.dispatch({
    effects:
      storedPicture(tabId, anchorId) !== undefined
        ? setAnchorRefEffect.of({ id: anchorId, ref: undefined })
        : removeAnchorEffect.of(anchorId),
    annotations: ownStep,
  });
}

/** Removes an image anchor and with it its picture; the recognised text stays. */
export function removeImageAnchor(view: EditorView, anchorId: string): void {
  if (!findAnchor(view.state, anchorId)) return;
  view.dispatch({ effects: removeAnchorEffect.of(anchorId), annotations: ownStep });
}

/** Deletes the anchor's text together with the anchor. */
export function removeLinkedText(view: EditorView, anchorId: string): void {
  const anchor = findAnchor(view.state, anchorId);
  if (!anchor) return;
  view.dispatch({
    changes: { from: anchor.from, to: anchor.to },
    effects: removeAnchorEffect.of(anchorId),
    annotations: ownStep,
  });
}

/** Puts a deleted block back into the library from the state the link keeps. */
export function restoreLinkedBlock(ref: AnchorRef): void {
  if (ref.kind !== "block") return;
  const version = Number(ref.rev);
  docStore.getState().restoreLib(
    libraryItemRecord({
      id: ref.srcId,
      kind: "snippet",
      title: ref.title,
      content: ref.base,
      version: Number.isInteger(version) && version >= 1 ? version : 1,
    }),
  );
}

/**
 * Updates or ignores, in one prompt, every link to the block whose source moved on. In a live
 * editor through the editor's own operations, one after the other; otherwise in the store.
 */
export async function applyToBlockUses(
  tabId: string,
  blockId: string,
  mode: "update" | "ignore",
): Promise<void> {
  const stored = docStore.getState().tabs.find((t) => t.id === tabId);
  if (!stored) return;
  const ids = stored.anchors
    .filter((a) => {
      if (a.ref?.kind !== "block" || a.ref.srcId !== blockId) return false;
      const source = resolveRef(a.ref);
      return source !== null && refState(a.ref, source.rev) === "outdated";
    })
    .map((a) => a.id);

  const view = viewForTab(tabId);
  if (view) {
    for (const id of ids) {
      if (mode === "update") await updateAnchor(view, id);
      else ignoreAnchor(view, id);
    }
    return;
  }

  for (const id of ids) {
    const tab = docStore.getState().tabs.find((t) => t.id === tabId);
    const anchor = tab?.anchors.find((a) => a.id === id);
    const source = anchor?.ref ? resolveRef(anchor.ref) : null;
    if (!tab || !anchor?.ref || !source) continue;
    if (mode === "ignore") {
      setStoredRef(tabId, id, anchorRefRecord({ ...anchor.ref, ignored: source.rev }));
      continue;
    }
    if (tab.content.slice(anchor.from, anchor.to) !== anchor.ref.base) {
      if (!(await confirmDiscard())) continue;
    }
    docStore.getState().replaceAnchorText(tabId, id, source.content);
    setStoredRef(tabId, id, updatedRef(anchor.ref, source));
  }
}

/** Gives one stored anchor of a tab without live editor a new ref. */
function setStoredRef(tabId: string, anchorId: string, ref: AnchorRef | undefined): void {
  const tab = docStore.getState().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  const anchors = tab.anchors.map((a) =>
    a.id === anchorId ? anchorRecord({ id: a.id, from: a.from, to: a.to, ref }) : a,
  );
  docStore.getState().setAnchors(tabId, anchors);
}

/** Points the tab links of one tab at a source opened again under a new id and path. */
export function repointTabRefs(
  tabId: string,
  oldSrcId: string,
  newSrcId: string,
  newPath: string | undefined,
): void {
  const matches = (a: Anchor) => a.ref?.kind === "tab" && a.ref.srcId === oldSrcId;
  const repointed = (ref: AnchorRef) =>
    anchorRefRecord({ ...ref, srcId: newSrcId, srcPath: newPath });
  const view = viewForTab(tabId);
  if (view) {
    const effects = anchorsOf(view.state)
      .filter(matches)
      .map((a) => setAnchorRefEffect.of({ id: a.id, ref: repointed(a.ref!) }));
    if (effects.length > 0) view.dispatch({ effects });
    return;
  }
  const tab = docStore.getState().tabs.find((t) => t.id === tabId);
  if (!tab || !tab.anchors.some(matches)) return;
  docStore.getState().setAnchors(
    tabId,
    tab.anchors.map((a) =>
      matches(a) ? anchorRecord({ id: a.id, from: a.from, to: a.to, ref: repointed(a.ref!) }) : a,
    ),
  );
}
