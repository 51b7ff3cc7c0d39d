/**
 * The caret stops blinking once nothing has happened in the editor for a while, as the
 * desktop's own text fields do (GTK stops after gtk-cursor-blink-timeout, 10 s): each blink
 * repaints the window, so a caret that blinks forever keeps an idle window busy.
 */
import type { Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";

export const CARET_REST_MS = 10_000;
const RESTING = "cm-caretResting";

export function restingCaret(restMs = CARET_REST_MS): Extension {
  const plugin = ViewPlugin.fromClass(
    class {
      private timer: ReturnType<typeof setTimeout> | null = null;

      constructor(private readonly view: EditorView) {
        this.wake();
      }

      update(update: ViewUpdate) {
        if (update.docChanged || update.selectionSet || update.focusChanged) this.wake();
      }

      private wake() {
        this.view.dom.classList.remove(RESTING);
        if (this.timer !== null) clearTimeout(this.timer);
        this.timer = setTimeout(() => {
          this.timer = null;
          this.view.dom.classList.add(RESTING);
        }, restMs);
      }

      destroy() {
        if (this.timer !== null) clearTimeout(this.timer);
        this.view.dom.classList.remove(RESTING);
      }
    },
  );
  const theme = EditorView.baseTheme({
    // Shown steadily; overrides the blink that the cursor layer sets on itself.
    [`&.${RESTING} > .cm-scroller > .cm-cursorLayer`]: { animation: "none !important" },
  });
  return [plugin, theme];
}
