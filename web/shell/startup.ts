/**
 * The main view's start: the fixed order of its services, and its close handling. Theme,
 * language and editor appearance have applied when the page's code loaded; then quick access
 * is configured, the documents load, and only after that are sync, team and update checks
 * started, none of them awaited.
 */
import type { CloseRequestedEvent } from "../bridge/bridge";

export interface StartHooks {
  quickApply(): void;
  /** Loads and migrates the documents (`init` of the document store). */
  loadDocs(): Promise<void>;
  startSync(): void;
  teamInit(): void;
  startUpdateChecks(): void;
  /** Calls back on each change of the resolved language; returns the remover. */
  onLangChange(callback: () => void): () => void;
}

/** Runs the start chain; returns what undoes its subscriptions. */
export function startServices(hooks: StartHooks): () => void {
  const run = (step: () => void) => {
    try {
      step();
    } catch (error) {
      console.error("start step failed", error);
    }
  };
  run(hooks.quickApply);
  const stopLang = hooks.onLangChange(() => run(hooks.quickApply));
  void hooks.loadDocs().then(
    () => {
      run(hooks.startSync);
      run(hooks.teamInit);
      run(hooks.startUpdateChecks);
    },
    (error) => console.error("loading the documents failed", error),
  );
  return stopLang;
}

export interface CloseDeps {
  flush(): Promise<unknown>;
  /** Background mode of quick access: closing hides the window instead. */
  background(): boolean;
  onCloseRequested(
    handler: (event: CloseRequestedEvent) => void | Promise<void>,
  ): Promise<() => void>;
  /** The host's request to end the application; it waits for the handler's promise. */
  onQuitRequested(handler: () => Promise<unknown>): Promise<() => void>;
  target: Pick<Window, "addEventListener" | "removeEventListener">;
}

/**
 * Saves before the window closes: a close request waits for every pending write, then lets
 * the window close, or keeps it for the host to hide in background mode. A quit request
 * (the tray's Quit, the system ending the process) has the host wait for the same writes.
 * Leaving the page starts a flush without waiting. Without a window interface only the
 * page-hide flush is left.
 */
export function installCloseHandling(deps: CloseDeps): () => void {
  const onPageHide = () => void deps.flush();
  deps.target.addEventListener("pagehide", onPageHide);
  const stops: (() => void)[] = [];
  let gone = false;
  const keep = (subscribe: () => Promise<() => void>) => {
    try {
      subscribe().then(
        (unlisten) => {
          if (gone) unlisten();
          else stops.push(unlisten);
        },
        () => {},
      );
    } catch {
      // No window interface: the debounced writes and page-hide remain.
    }
  };
  keep(() =>
    deps.onCloseRequested(async (event) => {
      await deps.flush();
      if (deps.background()) event.preventDefault();
    }),
  );
  keep(() => deps.onQuitRequested(() => deps.flush()));
  return () => {
    gone = true;
    deps.target.removeEventListener("pagehide", onPageHide);
    stops.splice(0).forEach((stop) => stop());
  };
}
