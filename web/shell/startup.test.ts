import { describe, expect, it } from "vitest";
import { installCloseHandling, startServices } from "./startup";

describe("start chain", () => {
  it("configures quick access, loads the documents, then starts the services unawaited", async () => {
    const order: string[] = [];
    let finishLoad!: () => void;
    let langChanged!: () => void;
    startServices({
      quickApply: () => order.push("quick"),
      loadDocs: () => {
        order.push("load");
        return new Promise<void>((resolve) => (finishLoad = resolve));
      },
      startSync: () => {
        order.push("sync");
        throw new Error("a failing service does not stop the others");
      },
      teamInit: () => order.push("team"),
      startUpdateChecks: () => order.push("updates"),
      onLangChange: (callback) => {
        langChanged = callback;
        return () => {};
      },
    });
    await Promise.resolve();
    expect(order).toEqual(["quick", "load"]);
    langChanged();
    finishLoad();
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual(["quick", "load", "quick", "sync", "team", "updates"]);
  });
});

describe("close handling", () => {
  type Handler = (event: {
    preventDefault(): void;
    readonly defaultPrevented: boolean;
  }) => Promise<void> | void;

  function setup(background: boolean, failRegister = false) {
    const log: string[] = [];
    let release!: () => void;
    let handler: Handler | null = null;
    let quitHandler: (() => Promise<unknown>) | null = null;
    const target = new EventTarget() as unknown as Window;
    const stop = installCloseHandling({
      flush: () => {
        log.push("flush");
        return new Promise<boolean>((resolve) => (release = () => resolve(true)));
      },
      background: () => background,
      onCloseRequested: async (h) => {
        if (failRegister) throw new Error("no window interface");
        handler = h as Handler;
        return () => log.push("unlisten");
      },
      onQuitRequested: async (h) => {
        if (failRegister) throw new Error("no window interface");
        quitHandler = h;
        return () => log.push("unlisten quit");
      },
      target,
    });
    // The host's side of a quit: it waits for the handler's promise, then exits.
    const quit = async () => {
      const done = quitHandler!();
      await Promise.resolve();
      log.push("waiting");
      release();
      await done;
      log.push("exit");
    };
    // The host's side: await the handler, then destroy unless prevented.
    const close = async () => {
      let prevented = false;
      const done = handler!({
        preventDefault: () => (prevented = true),
        get defaultPrevented() {
          return prevented;
        },
      });
      await Promise.resolve();
      log.push("waiting");
      release();
      await done;
      log.push(prevented ? "kept" : "destroyed");
    };
    return {
      log,
      close,
      quit,
      target,
      stop,
      registered: () => handler !== null || quitHandler !== null,
    };
  }

  it.each([
    [false, ["flush", "waiting", "destroyed"]],
    [true, ["flush", "waiting", "kept"]],
  ])("background %s: waits for the flush, then decides", async (background, expected) => {
    const s = setup(background);
    await Promise.resolve();
    await s.close();
    expect(s.log).toEqual(expected);
  });

  it.each([false, true])(
    "background %s: a quit request waits for the flush",
    async (background) => {
      const s = setup(background);
      await Promise.resolve();
      await s.quit();
      expect(s.log).toEqual(["flush", "waiting", "exit"]);
      s.stop();
      expect(s.log.slice(3).sort()).toEqual(["unlisten", "unlisten quit"]);
    },
  );

  it("leaving the page starts a flush; without a window interface that is all", async () => {
    const s = setup(false, true);
    await Promise.resolve();
    expect(s.registered()).toBe(false);
    s.target.dispatchEvent(new Event("pagehide"));
    expect(s.log).toEqual(["flush"]);
  });
});
