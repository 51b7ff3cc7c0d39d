/**
 * Saving a selection or the whole prompt to the library as a block or a template, with the
 * offer to link a saved selection to its new block, and inserting another tab as a reference.
 */
import type { EditorView } from "@codemirror/view";
import { contentRev } from "../anchors/contentRev";
import { overlapsAnchor } from "../anchors/field";
import { insertLinked, linkRange } from "../anchors/operations";
import type { LibraryItem, LibraryKind, Tab } from "../store";
import { isLiveView } from "./liveEditors";
import type { Translate } from "./texts";

export interface LibrarySaveDeps {
  /** The single-line question; null when cancelled or blank. */
  promptText(label: string, initial: string): Promise<string | null>;
  /** The confirmation dialog; true for the confirming button. */
  ask(
    message: string,
    options: { title: string; kind: "info"; okLabel: string; cancelLabel: string },
  ): Promise<boolean>;
  addLib(fields: Partial<LibraryItem>): LibraryItem;
  t: Translate;
}

const NAME_LIMIT = 40;

/** The first non-blank line without leading markup, cut to 40 units with "…". */
export function suggestItemName(text: string): string {
  const line = text.split("\n").find((l) => /\S/.test(l)) ?? "";
  const name = line.replace(/^[#>*\-\s]+/, "").trim();
  return name.length > NAME_LIMIT ? name.slice(0, NAME_LIMIT).trimEnd() + "…" : name;
}

const nameLabel = (kind: LibraryKind, t: Translate) =>
  t(kind === "snippet" ? "side.nameBlock" : "side.nameTemplate");

export async function saveSelectionToLibrary(
  view: EditorView,
  kind: LibraryKind,
  tabTitle: string,
  deps: LibrarySaveDeps,
): Promise<void> {
  const { from, to } = view.state.selection.main;
  const selected = view.state.sliceDoc(from, to);
  if (selected.trim() === "") return;
  const title = await deps.promptText(
    nameLabel(kind, deps.t),
    suggestItemName(selected) || tabTitle,
  );
  if (!title) return;
  const item = deps.addLib({ kind, title, content: selected });
  if (kind !== "snippet" || overlapsAnchor(view.state, from, to)) return;

  let link = false;
  try {
    link = await deps.ask(deps.t("extract.ask", { title }), {
      title: deps.t("extract.title"),
      kind: "info",
      okLabel: deps.t("extract.link"),
      cancelLabel: deps.t("extract.keep"),
    });
  } catch {
    // A dialog that cannot be shown counts as "only save".
    link = false;
  }
  // The text may have changed while the questions were open.
  if (link && isLiveView(view) && view.state.sliceDoc(from, to) === selected)
    linkRange(view, from, to, { kind: "block", srcId: item.id, title: item.title, rev: "1" });
  if (isLiveView(view)) view.focus();
}

/** The whole prompt, or the selection when there is a non-blank one. */
export async function savePromptToLibrary(
  view: EditorView | null,
  tab: Pick<Tab, "title" | "content">,
  kind: LibraryKind,
  deps: LibrarySaveDeps,
): Promise<void> {
  if (view) {
    const { from, to } = view.state.selection.main;
    if (view.state.sliceDoc(from, to).trim() !== "")
      return saveSelectionToLibrary(view, kind, tab.title, deps);
  }
  if (tab.content.trim() === "") return;
  const title = await deps.promptText(nameLabel(kind, deps.t), tab.title);
  if (!title) return;
  deps.addLib({ kind, title, content: tab.content });
}

/** Inserts another tab's text at the selection as a link to that tab. */
export function insertTabReference(view: EditorView | null, source: Tab | undefined): void {
  if (!view || !isLiveView(view) || !source) return;
  insertLinked(
    view,
    {
      kind: "tab",
      srcId: source.id,
      srcPath: source.path,
      title: source.title,
      rev: contentRev(source.content),
    },
    source.content,
  );
  view.focus();
}
