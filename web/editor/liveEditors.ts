import type { EditorView } from "@codemirror/view";

/**
 * True while the view is shown in the page. A destroyed or replaced editor still accepts
 * dispatches without complaint, so a flow that awaited a dialog checks this before writing.
 */
export function isLiveView(view: EditorView | null | undefined): view is EditorView {
  return !!view && view.dom.isConnected;
}

/**
 * Every editor the prompt editor has made, by tab id, the latest one per tab. Entries stay:
 * a replaced editor is detached from the page and so no longer counts.
 */
export const editorViews = new Map<string, EditorView>();

/** The tab's editor while it is shown in the page, else null. */
export function viewForTab(tabId: string): EditorView | null {
  const view = editorViews.get(tabId);
  return isLiveView(view) ? view : null;
}
