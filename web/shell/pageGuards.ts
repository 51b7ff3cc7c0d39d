/** Listeners of the page entry, in both windows, installed before any view. */

const TEXT_TARGETS = '.cm-content, input, textarea, [contenteditable="true"]';

/**
 * The web view's own context menu only in text fields and the editor's text; no print dialog
 * on Ctrl+P (Ctrl+Shift+P and Ctrl+Alt+P stay free).
 */
export function installPageGuards(doc: Document = document): () => void {
  const onContextMenu = (event: MouseEvent) => {
    const target = event.target;
    if (target instanceof Element && target.closest(TEXT_TARGETS)) return;
    event.preventDefault();
  };
  const onKey = (event: KeyboardEvent) => {
    if (!event.ctrlKey && !event.metaKey) return;
    if (event.shiftKey || event.altKey) return;
    if (event.key === "p" || event.key === "P") event.preventDefault();
  };
  doc.addEventListener("contextmenu", onContextMenu);
  doc.addEventListener("keydown", onKey);
  return () => {
    doc.removeEventListener("contextmenu", onContextMenu);
    doc.removeEventListener("keydown", onKey);
  };
}
