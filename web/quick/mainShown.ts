/**
 * The order of the two pages' first reads of the documents. Both windows' pages run on one
 * thread of one web process, so the hidden quick window's read of a large store would hold up
 * the main window's first paint; the quick page reads once the main window has shown its
 * documents (or after a wait, when no main window says so).
 */
const CHANNEL_NAME = "kv:main-shown";
const SHOWN = "shown";
const ASK = "ask";
/** How long the quick page waits for the main window before it reads anyway. */
export const MAIN_SHOWN_WAIT_MS = 10_000;

let shown: BroadcastChannel | null = null;

/** The main window has painted its documents: tells the quick page now and whenever it asks. */
export function markMainShown(name = CHANNEL_NAME): void {
  if (shown || typeof BroadcastChannel === "undefined") return;
  shown = new BroadcastChannel(name);
  shown.onmessage = (event) => {
    if (event.data === ASK) shown?.postMessage(SHOWN);
  };
  shown.postMessage(SHOWN);
  // Kept for the page's life; outside a browser (tests) it must not keep the process alive.
  (shown as { unref?: () => void }).unref?.();
}

/** Resolves once the main window has shown its documents, or after `waitMs`. */
export function mainShown(waitMs = MAIN_SHOWN_WAIT_MS, name = CHANNEL_NAME): Promise<void> {
  if (typeof BroadcastChannel === "undefined") return Promise.resolve();
  return new Promise((resolve) => {
    const channel = new BroadcastChannel(name);
    const done = () => {
      clearTimeout(timer);
      channel.close();
      resolve();
    };
    const timer = setTimeout(done, waitMs);
    channel.onmessage = (event) => {
      if (event.data === SHOWN) done();
    };
    // The main window may have shown its documents before this page started listening.
    channel.postMessage(ASK);
  });
}
