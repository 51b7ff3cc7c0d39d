/** Ctrl/⌘ + wheel over the editor area zooms the editor, never the page. */
import type { EditorSettingsStore } from "./settings";

/**
 * Installs the wheel listener on the window (not passive, so it may prevent the page zoom);
 * returns its removal. Outside the element of class `editor` the wheel is left alone.
 */
export function installWheelZoom(target: Window, store: EditorSettingsStore): () => void {
  const onWheel = (event: WheelEvent) => {
    if (!event.ctrlKey && !event.metaKey) return;
    if (!(event.target instanceof Element) || !event.target.closest(".editor")) return;
    event.preventDefault();
    store.getState().zoom(event.deltaY < 0 ? 1 : -1);
  };
  target.addEventListener("wheel", onWheel, { passive: false });
  return () => target.removeEventListener("wheel", onWheel);
}

/** The root element's `data-editor-scheme`, which the style sheet reads. */
export function applySchemeAttribute(key: string, root?: HTMLElement): void {
  (root ?? document.documentElement).setAttribute("data-editor-scheme", key);
}
