/**
 * The operations of the main view that its menu, keys and child views call. They act on the
 * document store, the editor appearance store and the view's own store.
 */
import type { EditorView } from "@codemirror/view";
import { bridge } from "../bridge/bridge";
import { copyResult, exportResult, resultText as resultOf } from "../editor/result";
import type { EditorSettingsStore } from "../editor/settings";
import { translate } from "../i18n/translate";
import { isOpenTab, type DocStore, type Tab } from "../store";
import { SAVED_NOTE_MS } from "./constants";
import type { ShellStore } from "./shellStore";
import * as slots from "./featureSlots";

/** Reopens the tab closed last; nothing happens without a closed tab. */
export function reopenClosedTab(docs: DocStore): void {
  let last: Tab | null = null;
  for (const tab of docs.getState().tabs) {
    if (tab.open !== false || !tab.closedAt) continue;
    if (!last || tab.closedAt > (last.closedAt ?? 0)) last = tab;
  }
  if (last) docs.getState().openDoc(last.id);
}

export function activeTab(docs: DocStore): Tab | undefined {
  const s = docs.getState();
  return s.tabs.find((t) => t.id === s.activeId && isOpenTab(t));
}

export interface ShellDeps {
  docs: DocStore;
  editorSettings: EditorSettingsStore;
  view: ShellStore;
  /** Writes every pending change; resolves true when everything is stored; never rejects. */
  flush(): Promise<boolean>;
  /** The window's current editor, when it is still in the page. */
  editor(): EditorView | null;
  writeClipboard?(text: string): Promise<void>;
}

export type ShellActions = ReturnType<typeof createShellActions>;

export function createShellActions(deps: ShellDeps) {
  const { docs, editorSettings, view } = deps;
  let savedTimer: ReturnType<typeof setTimeout> | undefined;
  const focusSoon = () => setTimeout(() => deps.editor()?.focus(), 0);
  const resultText = () => {
    const tab = activeTab(docs);
    return tab ? resultOf(tab) : "";
  };
  const writeClipboard =
    deps.writeClipboard ?? ((text: string) => navigator.clipboard.writeText(text));

  return {
    addTab: () => {
      docs.getState().addTab();
    },
    reopenClosedTab: () => reopenClosedTab(docs),
    closeActiveTab: () => {
      const tab = activeTab(docs);
      if (tab) docs.getState().closeTab(tab.id);
    },
    toggleSidebar: () => {
      view.getState().setSideOpen(!view.getState().sideOpen);
      focusSoon();
    },
    togglePanel: () => {
      view.getState().setPanelOpen(!view.getState().panelOpen);
      focusSoon();
    },
    saveNow: () => {
      const showSaved = () => {
        clearTimeout(savedTimer);
        view.getState().set({ savedNote: true });
        savedTimer = setTimeout(() => view.getState().set({ savedNote: false }), SAVED_NOTE_MS);
      };
      // The note shows at once, unless saving fails: then only once the flush has stored all.
      const failing = view.getState().saveFailed;
      if (!failing) showSaved();
      void deps.flush().then((stored) => {
        if (!stored) {
          clearTimeout(savedTimer);
          view.getState().set({ savedNote: false, saveFailed: true });
        } else if (failing) {
          showSaved();
        }
      });
    },
    copyResult: () =>
      copyResult(resultText(), {
        writeClipboard,
        setCopied: (copied) => view.getState().set({ copied }),
      }),
    exportResult: async () => {
      const tab = activeTab(docs);
      if (!tab) return;
      await exportResult(resultOf(tab), slots.exportTitle(tab), {
        save: (options) => bridge.save(options),
        writeTextFile: (path, text) => bridge.writeTextFile(path, text),
        showError: slots.showError,
        t: translate,
      });
    },
    openFiles: () => slots.openFiles(),
    exportPromptFile: () => slots.exportPromptFile(),
    zoomIn: () => editorSettings.getState().zoom(1),
    zoomOut: () => editorSettings.getState().zoom(-1),
    zoomReset: () => editorSettings.getState().zoomReset(),
    dispose: () => clearTimeout(savedTimer),
  };
}
