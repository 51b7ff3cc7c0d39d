import type { EditorView } from "@codemirror/view";

/**
 * True while the view is shown in the page. A destroyed or replaced editor still accepts
 * dispatches without complaint, so a flow that awaited a dialog checks this before writing.
 */
export function isLiveView(view: EditorView | null | undefined): view is EditorView {
  return !!view && view.dom.isConnected;
}
