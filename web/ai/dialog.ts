/**
 * Opening the AI dialog from the editor, the request the main window holds while it is open,
 * and writing an accepted answer back.
 */
import type { EditorView } from "@codemirror/view";
import { createStore } from "zustand/vanilla";
import { anchorsOf } from "../anchors/field";
import { translate } from "../i18n/translate";
import { toast } from "../shell/toast";
import { buildAiSource, reinsertHeld, type AiMode, type AiSource } from "./protect";

export type AiScope = "cursor" | "selection" | "all";

export interface AiDialogRequest {
  mode: AiMode;
  scope: AiScope;
  source?: AiSource;
  /** The selection head at opening: where generated text goes. */
  cursor: number;
  /** The whole editor text at opening. */
  doc: string;
  view: EditorView;
}

export const aiDialogStore = createStore<{ request: AiDialogRequest | null }>()(() => ({
  request: null,
}));

const closeAiDialog = () => aiDialogStore.setState({ request: null });

/** The editor's AI action: generate into a blank prompt, else improve the selection or all. */
export function openAiDialog(view: EditorView | null): void {
  if (!view) return;
  const { state } = view;
  const selection = state.selection.main;
  const doc = state.doc.toString();
  const counts = !selection.empty && /\S/.test(doc.slice(selection.from, selection.to));
  const base = { cursor: selection.head, doc, view };
  if (!counts && !/\S/.test(doc)) {
    aiDialogStore.setState({ request: { mode: "generate", scope: "cursor", ...base } });
    return;
  }
  const [from, to] = counts ? [selection.from, selection.to] : [0, doc.length];
  const built = buildAiSource(doc, from, to, anchorsOf(state), {
    block: translate("ai.ph.block"),
    tab: translate("ai.ph.tab"),
    image: translate("ai.ph.image"),
  });
  if (!built.ok) {
    toast(translate("ai.partial"), "error");
    return;
  }
  aiDialogStore.setState({
    request: {
      mode: "improve",
      scope: counts ? "selection" : "all",
      source: built.source,
      ...base,
    },
  });
}

/** The editor behind the dialog is gone, or its text is no longer the text it was opened on. */
export function isAiSourceStale(request: AiDialogRequest | null): boolean {
  if (!request) return false;
  return !request.view.dom.isConnected || request.view.state.doc.toString() !== request.doc;
}

/** Writes the accepted answer into the editor in one step, then closes the dialog. */
export function acceptAiResult(request: AiDialogRequest, answer: string): void {
  const changes =
    request.mode === "generate" || !request.source
      ? [{ from: request.cursor, to: request.cursor, insert: answer }]
      : reinsertHeld(request.source, answer);
  if (changes.length > 0) {
    request.view.dispatch({ changes, userEvent: "input.ai", scrollIntoView: true });
  }
  closeAiDialog();
  request.view.focus();
}

export { closeAiDialog };
