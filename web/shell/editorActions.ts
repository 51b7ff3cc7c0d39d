/**
 * What the editor toolbar and context menu do, bound to the document store, the main view's
 * dialogs and the window's current editor.
 */
import type { EditorView } from "@codemirror/view";
import { bridge } from "../bridge/bridge";
import { defineVariable } from "../editor/defineVariable";
import {
  insertTabReference,
  savePromptToLibrary,
  saveSelectionToLibrary,
  type LibrarySaveDeps,
} from "../editor/saveToLibrary";
import type { ToolbarActions } from "../editor/Toolbar";
import { translate } from "../i18n/translate";
import { docStore, type Tab } from "../store";
import { overlapsAnchor } from "../anchors/field";
import { promptText } from "./promptText";

const librarySave: LibrarySaveDeps = {
  promptText,
  ask: (message, options) => bridge.ask(message, options),
  addLib: (fields) => docStore.getState().addLib(fields),
  t: translate,
};

const tabById = (id: string): Tab | undefined => docStore.getState().tabs.find((t) => t.id === id);

export function createEditorActions(
  tabId: string,
  editor: () => EditorView | null,
): ToolbarActions {
  return {
    saveSelection: (view, kind) =>
      void saveSelectionToLibrary(view, kind, tabById(tabId)?.title ?? "", librarySave),
    defineVariable: (view) =>
      void defineVariable(view, {
        tabId,
        promptText,
        ask: (message, options) => bridge.ask(message, options).catch(() => false),
        overlapsAnchor,
        setVar: (id, name, value) => docStore.getState().setVar(id, name, value),
        t: translate,
      }),
    savePrompt: (kind) => {
      const tab = tabById(tabId);
      if (tab) void savePromptToLibrary(editor(), tab, kind, librarySave);
    },
    insertTabReference: (sourceId) => insertTabReference(editor(), tabById(sourceId)),
  };
}
