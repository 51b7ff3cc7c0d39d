/**
 * Dictation in the editor: `toggleDictation`, the one entry point of the microphone button,
 * the shortcut and the mouse button, and the window listeners behind the shortcut and the
 * mouse button.
 */
import type { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { isLiveView } from "../editor/liveEditors";
import type { Translate } from "../i18n/translate";
import { speechErrorText } from "./format";
import { insertDictation } from "./insert";
import { hotkeyMatches, isMainKeyRelease } from "./keys";
import type { SpeechStore } from "./speechStore";

export interface DictationDeps {
  store: SpeechStore;
  /** The active tab's editor view, taken anew at each use. */
  view(): EditorView | null;
  overlapsAnchor(state: EditorState, from: number, to: number): boolean;
  toast(message: string): void;
  translate: Translate;
  lang(): string;
}

export async function toggleDictation(deps: DictationDeps): Promise<void> {
  const { store } = deps;
  const state = store.getState();
  const fail = (error: unknown) => deps.toast(speechErrorText(deps.translate, deps.lang(), error));

  if (state.phase === "recording") {
    let text: string;
    try {
      text = await state.finish();
    } catch (error) {
      fail(error);
      return;
    }
    const view = deps.view();
    if (text.trim() === "" || !isLiveView(view)) return;
    const { from, to } = view.state.selection.main;
    if (deps.overlapsAnchor(view.state, from, to)) {
      deps.toast(deps.translate("sp.err.blocked"));
      return;
    }
    const change = insertDictation(view.state.doc.toString(), from, to, text);
    view.dispatch({
      changes: change,
      selection: { anchor: change.from + change.insert.length },
      userEvent: "input.dictation",
      scrollIntoView: true,
    });
    view.focus();
    return;
  }

  const view = deps.view();
  if (state.phase !== "idle" || !view) return;
  const status = state.status ?? (await state.refresh());
  if (!status?.installed) {
    store.getState().openSetup(true);
    return;
  }
  const { from, to } = view.state.selection.main;
  if (deps.overlapsAnchor(view.state, from, to)) {
    deps.toast(deps.translate("sp.err.blocked"));
    return;
  }
  try {
    await store.getState().begin();
  } catch (error) {
    fail(error);
  }
}

/** While the set-up dialog or the dictation settings are open, key and button do nothing. */
export function dictationControlsBusy(root: ParentNode = document): boolean {
  return root.querySelector('[data-speech="setup"], [data-setting="speech"]') !== null;
}

/**
 * The shortcut and the mouse button on the window, taken in the capture phase before the
 * editor sees them. They read the settings at each event, so a change applies at once.
 * Returns the remover.
 */
export function installDictationListeners(
  target: Window,
  store: SpeechStore,
  toggle: () => void,
  busy: () => boolean = () => dictationControlsBusy(target.document),
): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    const { key } = store.getState();
    if (event.repeat || key === "" || !hotkeyMatches(event, key) || busy()) return;
    event.preventDefault();
    toggle();
  };
  const onKeyUp = (event: KeyboardEvent) => {
    const { key, mode, phase } = store.getState();
    if (mode !== "hold" || key === "" || phase !== "recording") return;
    if (isMainKeyRelease(event, key)) toggle();
  };
  const onMouseDown = (event: MouseEvent) => {
    const { mouse } = store.getState();
    if (mouse === 0 || event.button !== mouse || busy()) return;
    event.preventDefault();
    toggle();
  };
  const onMouseUp = (event: MouseEvent) => {
    const { mouse, mode, phase } = store.getState();
    if (mode === "hold" && mouse !== 0 && event.button === mouse && phase === "recording") toggle();
  };
  // The middle button would paste and the side buttons would navigate.
  const onAuxClick = (event: MouseEvent) => {
    const { mouse } = store.getState();
    if (mouse !== 0 && event.button === mouse) event.preventDefault();
  };
  target.addEventListener("keydown", onKeyDown, true);
  target.addEventListener("keyup", onKeyUp, true);
  target.addEventListener("mousedown", onMouseDown, true);
  target.addEventListener("mouseup", onMouseUp, true);
  target.addEventListener("auxclick", onAuxClick, true);
  return () => {
    target.removeEventListener("keydown", onKeyDown, true);
    target.removeEventListener("keyup", onKeyUp, true);
    target.removeEventListener("mousedown", onMouseDown, true);
    target.removeEventListener("mouseup", onMouseUp, true);
    target.removeEventListener("auxclick", onAuxClick, true);
  };
}

/**
 * Dictation in the main window: the shortcut and mouse listeners, and an abort whenever the
 * active tab changes and when the window's editor goes away. Returns the remover.
 */
export function installDictation(
  target: Window,
  deps: () => DictationDeps,
  onTabChange: (run: () => void) => () => void,
): () => void {
  const { store } = deps();
  const abort = () => void store.getState().abort();
  const stopListeners = installDictationListeners(
    target,
    store,
    () => void toggleDictation(deps()),
  );
  const stopTabs = onTabChange(abort);
  return () => {
    stopListeners();
    stopTabs();
    abort();
  };
}
