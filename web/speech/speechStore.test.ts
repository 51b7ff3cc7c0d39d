import { describe, expect, it, vi } from "vitest";
import type { LevelEvent, SpeechDownloadEvent, SpeechStatus } from "../bridge/bridge";
import { defaultSpeechSettings, type SpeechSettings } from "./settings";
import { createSpeechStore, type SpeechEnv } from "./speechStore";

const status: SpeechStatus = {
  installed: false,
  path: "/m/model.gguf",
  dir: "/m",
  free_bytes: 5e9,
  model_bytes: 1_558_162_944,
  cpu_ok: true,
};

/** A promise with its resolve and reject outside. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** A bridge of the test's own: each host call is a deferred answer the test gives. */
function testBridge(settings: Partial<SpeechSettings> = {}) {
  const calls: string[] = [];
  const start = deferred<unknown>();
  const stop = deferred<{ text: string; audio_secs: number; ms: number }>();
  const cancel = deferred<unknown>();
  const levels = deferred<() => void>();
  let levelHandler: ((event: LevelEvent) => void) | null = null;
  let downloadEvents: ((event: SpeechDownloadEvent) => void) | null = null;
  const timers: (() => void)[] = [];
  const saved: SpeechSettings[] = [];
  const unsubscribe = vi.fn();
  const env: SpeechEnv = {
    load: () => ({ ...defaultSpeechSettings, ...settings }),
    save: (record) => void saved.push(record),
    status: vi.fn(async (dir: string) => {
      calls.push(`status ${dir}`);
      return status;
    }),
    download: vi.fn(async (dir, onEvent) => {
      calls.push(`download ${dir}`);
      downloadEvents = onEvent;
      return { cancel: () => calls.push("cancel download") };
    }),
    recordStart: (device) => {
      calls.push(`start ${device}`);
      return start.promise;
    },
    recordStop: (language, dir) => {
      calls.push(`stop ${language} ${dir}`);
      return stop.promise;
    },
    recordCancel: () => {
      calls.push("cancel");
      return cancel.promise;
    },
    onLevel: (handler) => {
      levelHandler = handler;
      return levels.promise;
    },
    beep: (kind) => void calls.push(`beep ${kind}`),
    uiLang: () => "de",
    later: (_ms, run) => void timers.push(run),
  };
  const store = createSpeechStore(env);
  return {
    store,
    env,
    calls,
    saved,
    start,
    stop,
    cancel,
    levels,
    unsubscribe,
    timers,
    level: (event: LevelEvent) => levelHandler?.(event),
    downloadEvent: (event: SpeechDownloadEvent) => downloadEvents?.(event),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the recording phases", () => {
  it("begin, levels, finish: starting, recording, transcribing, idle", async () => {
    const b = testBridge({ device: "USB", language: "fr", dir: "/m" });
    const begun = b.store.getState().begin();
    expect(b.store.getState().phase).toBe("starting");
    b.start.resolve(null);
    await begun;
    expect(b.store.getState().phase).toBe("recording");
    expect(b.calls).toEqual(["start USB", "beep start"]);
    b.levels.resolve(b.unsubscribe);
    await flush();
    b.level({ level: 0.5, secs: 1.2 });
    expect(b.store.getState()).toMatchObject({ level: 0.5, secs: 1.2 });
    b.level({ level: null, secs: null });
    expect(b.store.getState()).toMatchObject({ level: null, secs: null });

    const finished = b.store.getState().finish();
    expect(b.store.getState().phase).toBe("transcribing");
    expect(b.unsubscribe).toHaveBeenCalledTimes(1);
    expect(b.calls).not.toContain("beep stop");
    b.timers.forEach((run) => run());
    expect(b.calls).toContain("beep stop");
    b.stop.resolve({ text: " hello ", audio_secs: 2, ms: 30 });
    expect(await finished).toBe(" hello ");
    expect(b.store.getState()).toMatchObject({ phase: "idle", level: 0, secs: 0 });
    expect(b.calls).toContain("stop fr /m");
  });

  it("sends the interface language when none is chosen", async () => {
    const b = testBridge();
    b.start.resolve(null);
    await b.store.getState().begin();
    const finished = b.store.getState().finish();
    b.stop.resolve({ text: "x", audio_secs: 1, ms: 1 });
    await finished;
    expect(b.calls).toContain("stop de ");
  });

  it("a failed start goes back to idle and passes the error on", async () => {
    const b = testBridge();
    const begun = b.store.getState().begin();
    const error = { kind: "no_device", message: "none" };
    b.start.reject(error);
    await expect(begun).rejects.toBe(error);
    expect(b.store.getState().phase).toBe("idle");
    expect(b.calls).not.toContain("beep start");
  });

  it("a failed stop goes back to idle and passes the error on", async () => {
    const b = testBridge();
    b.start.resolve(null);
    await b.store.getState().begin();
    const finished = b.store.getState().finish();
    const error = { kind: "too_short", message: "" };
    b.stop.reject(error);
    await expect(finished).rejects.toBe(error);
    expect(b.store.getState()).toMatchObject({ phase: "idle", level: 0, secs: 0 });
  });

  it("finish without a recording gives the empty text and calls nothing", async () => {
    const b = testBridge();
    expect(await b.store.getState().finish()).toBe("");
    expect(b.calls).toEqual([]);
  });

  it("begin runs only from idle", async () => {
    const b = testBridge();
    void b.store.getState().begin();
    await b.store.getState().begin();
    expect(b.calls).toEqual(["start "]);
  });

  it("abort while recording cancels, ends the levels and inserts nothing", async () => {
    const b = testBridge();
    b.start.resolve(null);
    await b.store.getState().begin();
    b.levels.resolve(b.unsubscribe);
    await flush();
    const aborted = b.store.getState().abort();
    expect(b.unsubscribe).toHaveBeenCalled();
    expect(b.store.getState().phase).toBe("recording"); // until the host replied
    b.cancel.resolve(null);
    await aborted;
    expect(b.store.getState()).toMatchObject({ phase: "idle", level: 0, secs: 0 });
    expect(b.calls).toEqual(["start ", "beep start", "cancel"]);
  });

  it("abort while starting: the late start does not count, its levels end at once", async () => {
    const b = testBridge();
    const begun = b.store.getState().begin();
    const aborted = b.store.getState().abort();
    b.start.resolve(null);
    await begun;
    expect(b.store.getState().phase).not.toBe("recording");
    b.cancel.resolve(null);
    await aborted;
    b.levels.resolve(b.unsubscribe);
    await flush();
    expect(b.unsubscribe).toHaveBeenCalledTimes(1);
    expect(b.store.getState().phase).toBe("idle");
    expect(b.calls).not.toContain("beep start");
  });

  it("a failed cancel still ends in idle", async () => {
    const b = testBridge();
    b.start.resolve(null);
    await b.store.getState().begin();
    const aborted = b.store.getState().abort();
    b.cancel.reject("gone");
    await aborted;
    expect(b.store.getState().phase).toBe("idle");
  });

  it("abort does nothing while idle or transcribing", async () => {
    const b = testBridge();
    await b.store.getState().abort();
    b.start.resolve(null);
    await b.store.getState().begin();
    void b.store.getState().finish();
    await b.store.getState().abort();
    expect(b.calls).not.toContain("cancel");
    expect(b.store.getState().phase).toBe("transcribing");
  });

  it("no beeps with the sound off", async () => {
    const b = testBridge({ sound: false });
    b.start.resolve(null);
    await b.store.getState().begin();
    void b.store.getState().finish();
    b.timers.forEach((run) => run());
    expect(b.calls.filter((call) => call.startsWith("beep"))).toEqual([]);
  });
});

describe("settings, status and set-up", () => {
  it("set merges, saves the seven fields and applies them", () => {
    const b = testBridge();
    b.store.getState().set({ mode: "hold", dir: "/x" });
    expect(b.saved).toEqual([{ ...defaultSpeechSettings, mode: "hold", dir: "/x" }]);
    expect(b.store.getState()).toMatchObject({ mode: "hold", dir: "/x" });
  });

  it("refresh keeps the last status when the query fails", async () => {
    const b = testBridge();
    expect(await b.store.getState().refresh()).toEqual(status);
    vi.mocked(b.env.status).mockRejectedValueOnce("down");
    expect(await b.store.getState().refresh()).toBeNull();
    expect(b.store.getState().status).toEqual(status);
  });

  it("opening the set-up resets the download and asks the status", async () => {
    const b = testBridge();
    b.store.setState({ dl: { phase: "done", done: 1, total: 1 } });
    b.store.getState().openSetup(true);
    expect(b.store.getState()).toMatchObject({
      setupOpen: true,
      dl: { phase: "idle", done: 0, total: 0 },
    });
    await flush();
    expect(b.store.getState().status).toEqual(status);
    b.store.setState({ dl: { phase: "done", done: 1, total: 1 } });
    b.store.getState().openSetup(false);
    expect(b.store.getState()).toMatchObject({ setupOpen: false, dl: { phase: "done" } });
  });
});

describe("the model download", () => {
  it("download, verify, done, then the status anew", async () => {
    const b = testBridge({ dir: "/m" });
    b.store.setState({ status });
    await b.store.getState().startDownload();
    expect(b.store.getState().dl).toEqual({ phase: "download", done: 0, total: 1_558_162_944 });
    b.downloadEvent({ phase: "download", done: 10, total: 100 });
    expect(b.store.getState().dl).toEqual({ phase: "download", done: 10, total: 100 });
    b.downloadEvent({ phase: "download", done: 100, total: 100 });
    expect(b.store.getState().dl.phase).toBe("verify");
    b.downloadEvent({ phase: "done", done: 100, total: 100 });
    expect(b.store.getState().dl).toEqual({ phase: "done", done: 100, total: 100 });
    await flush();
    expect(b.calls).toEqual(["download /m", "status /m"]);
    b.store.getState().cancelDownload();
    expect(b.calls).not.toContain("cancel download");
  });

  it("a download event with no total stays in download", async () => {
    const b = testBridge();
    await b.store.getState().startDownload();
    expect(b.store.getState().dl.total).toBe(0);
    b.downloadEvent({ phase: "download", done: 5, total: 0 });
    expect(b.store.getState().dl.phase).toBe("download");
  });

  it("cancel asks the host; its error event ends the download", async () => {
    const b = testBridge();
    await b.store.getState().startDownload();
    b.store.getState().cancelDownload();
    expect(b.calls).toContain("cancel download");
    b.downloadEvent({ phase: "error", kind: "cancelled", message: "", done: 7, total: 9 });
    expect(b.store.getState().dl).toEqual({
      phase: "error",
      kind: "cancelled",
      message: "",
      done: 7,
      total: 9,
    });
  });

  const refusals: [string, unknown, { kind: string; message: string }][] = [
    [
      "a command error",
      { kind: "bad_dir", message: "read-only" },
      { kind: "bad_dir", message: "read-only" },
    ],
    [
      "a plain text",
      "ungültige Kennung",
      { kind: "download_failed", message: "ungültige Kennung" },
    ],
  ];
  it.each(refusals)("a refused start with %s", async (_name, error, expected) => {
    const b = testBridge();
    vi.mocked(b.env.download).mockRejectedValueOnce(error);
    await b.store.getState().startDownload();
    expect(b.store.getState().dl).toEqual({ phase: "error", done: 0, total: 0, ...expected });
  });
});
