/** Using a library item: a template opens as a new tab, a block is inserted as a linked range. */
import type { EditorView } from "@codemirror/view";
import { insertLinked } from "../anchors/operations";
import { isLiveView } from "../editor/liveEditors";
import { translate } from "../i18n/translate";
import { docStore, type LibraryItem } from "../store";

export function useLibraryItem(item: LibraryItem, editor: EditorView | null): void {
  if (item.kind === "template") {
    docStore.getState().addTab({
      title: translate("side.fromTemplate", { title: item.title }),
      content: item.content,
      autoTitle: true,
    });
    return;
  }
  if (!isLiveView(editor)) {
    // No editor to link in: the text goes to the end of the active prompt as plain text.
    const s = docStore.getState();
    const active = s.tabs.find((tab) => tab.id === s.activeId);
    if (active) s.updateTab(active.id, { content: active.content + item.content });
    return;
  }
  insertLinked(
    editor,
    { kind: "block", srcId: item.id, title: item.title, rev: String(item.version ?? 1) },
    item.content,
  );
  editor.focus();
}
