/**
 * Under WebDriver automation, which the host allows in test builds only, the main view hands
 * its document store and current editor to the driver: end-to-end tests and benchmarks set up documents through
 * the store's own actions where the view that would do it is not there yet.
 */
import type { EditorView } from "@codemirror/view";
import { docStore, type DocStore } from "../store";

declare global {
  interface Window {
    __kavrinAutomation?: { docs: DocStore; editor(): EditorView | null };
  }
}

export function offerToAutomation(editor: () => EditorView | null): void {
  if (typeof navigator !== "undefined" && navigator.webdriver === true)
    window.__kavrinAutomation = { docs: docStore, editor };
}
