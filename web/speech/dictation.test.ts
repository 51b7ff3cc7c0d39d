// @vitest-environment jsdom
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SpeechStatus } from "../bridge/bridge";
import { installDictationListeners, toggleDictation, type DictationDeps } from "./dictation";
import { defaultSpeechSettings, type SpeechSettings } from "./settings";
import { createSpeechStore, type SpeechEnv } from "./speechStore";

const installed: SpeechStatus = {
  installed: true,
  path: "/m/model.gguf",
  dir: "/m",
  free_bytes: 1,
  model_bytes: 1,
  cpu_ok: true,
};

// jsdom lays nothing out; scrolling the cursor into view asks for the text's rectangles.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const views: EditorView[] = [];
const cleanups: (() => void)[] = [];
afterEach(() => {
  views.splice(0).forEach((view) => view.destroy());
  cleanups.splice(0).forEach((run) => run());
});

function editor(doc: string, from: number, to = from) {
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({ doc, selection: { anchor: from, head: to } }),
  });
  views.push(view);
  return view;
}

/** A store over a host of the test's own that records and answers at once. */
function setup(options: {
  settings?: Partial<SpeechSettings>;
  status?: SpeechStatus | null;
  text?: string;
  startError?: unknown;
  stopError?: unknown;
  view?: EditorView | null;
  linked?: (from: number, to: number) => boolean;
}) {
  const calls: string[] = [];
  const env: SpeechEnv = {
    load: () => ({ ...defaultSpeechSettings, ...options.settings }),
    save: () => {},
    status: async () => {
      calls.push("status");
      if (options.status === null) throw new Error("no host");
      return options.status ?? installed;
    },
    download: async () => ({ cancel: () => {} }),
    recordStart: async () => {
      calls.push("start");
      if (options.startError) throw options.startError;
    },
    recordStop: async () => {
      calls.push("stop");
      if (options.stopError) throw options.stopError;
      return { text: options.text ?? "world", audio_secs: 1, ms: 1 };
    },
    recordCancel: async () => void calls.push("cancel"),
    onLevel: async () => () => {},
    beep: () => {},
    uiLang: () => "en",
    later: () => {},
  };
  const store = createSpeechStore(env);
  const toasts: string[] = [];
  const deps: DictationDeps = {
    store,
    view: () => (options.view === undefined ? null : options.view),
    overlapsAnchor: (_state, from, to) => options.linked?.(from, to) ?? false,
    toast: (message) => void toasts.push(message),
    translate: (key, params) => (params?.detail ? `${key}: ${params.detail}` : key),
    lang: () => "en",
  };
  return { store, deps, calls, toasts };
}

describe("toggleDictation", () => {
  it("start, then stop: the text lands at the cursor with its blanks, cursor after it", async () => {
    const view = editor("Hello.", 5);
    const s = setup({ view, text: "  big world " });
    await toggleDictation(s.deps);
    expect(s.store.getState().phase).toBe("recording");
    await toggleDictation(s.deps);
    expect(view.state.doc.toString()).toBe("Hello big world.");
    expect(view.state.selection.main.head).toBe(15);
    expect(s.store.getState().phase).toBe("idle");
    expect(s.toasts).toEqual([]);
  });

  it("the text replaces the selection as it is when the text arrives", async () => {
    const view = editor("a b c", 0);
    const s = setup({ view });
    await toggleDictation(s.deps);
    view.dispatch({ selection: { anchor: 4, head: 5 } });
    await toggleDictation(s.deps);
    expect(view.state.doc.toString()).toBe("a b world");
  });

  it("no model: the set-up opens and nothing records", async () => {
    const s = setup({ view: editor("", 0), status: { ...installed, installed: false } });
    await toggleDictation(s.deps);
    expect(s.store.getState().setupOpen).toBe(true);
    expect(s.calls).not.toContain("start");
  });

  it("a failed status query opens the set-up too", async () => {
    const s = setup({ view: editor("", 0), status: null });
    await toggleDictation(s.deps);
    expect(s.store.getState().setupOpen).toBe(true);
  });

  it("a selection in a linked range refuses the start", async () => {
    const s = setup({ view: editor("abc", 1), linked: () => true });
    await toggleDictation(s.deps);
    expect(s.toasts).toEqual(["sp.err.blocked"]);
    expect(s.calls).not.toContain("start");
  });

  it("a selection in a linked range when the text arrives drops it", async () => {
    const view = editor("abc", 1);
    let linked = false;
    const s = setup({ view, linked: () => linked });
    await toggleDictation(s.deps);
    linked = true;
    await toggleDictation(s.deps);
    expect(view.state.doc.toString()).toBe("abc");
    expect(s.toasts).toEqual(["sp.err.blocked"]);
  });

  it("a failed start shows its error", async () => {
    const s = setup({ view: editor("", 0), startError: { kind: "no_device", message: "" } });
    await toggleDictation(s.deps);
    expect(s.toasts).toEqual(["sp.err.no_device"]);
    expect(s.store.getState().phase).toBe("idle");
  });

  it("a failed stop shows its error and inserts nothing", async () => {
    const view = editor("abc", 3);
    const s = setup({ view, stopError: { kind: "no_speech", message: "" } });
    await toggleDictation(s.deps);
    await toggleDictation(s.deps);
    expect(s.toasts).toEqual(["sp.err.no_speech"]);
    expect(view.state.doc.toString()).toBe("abc");
  });

  it("an empty transcript or a gone editor drops the text silently", async () => {
    for (const [text, gone] of [
      ["  ", false],
      ["world", true],
    ] as const) {
      const view = editor("abc", 3);
      const s = setup({ view, text });
      await toggleDictation(s.deps);
      if (gone) view.dom.remove();
      await toggleDictation(s.deps);
      expect(view.state.doc.toString()).toBe("abc");
      expect(s.toasts).toEqual([]);
    }
  });

  it("without an editor nothing starts", async () => {
    const s = setup({ view: null });
    await toggleDictation(s.deps);
    expect(s.calls).toEqual([]);
  });
});

describe("the shortcut and the mouse button", () => {
  const key = (type: string, init: KeyboardEventInit) => {
    const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
    window.dispatchEvent(event);
    return event;
  };
  const mouse = (type: string, button: number) => {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, button });
    window.dispatchEvent(event);
    return event;
  };
  const ctrlAltD = { key: "d", code: "KeyD", ctrlKey: true, altKey: true };

  function listen(settings: Partial<SpeechSettings>, busy = false) {
    const s = setup({ settings, view: editor("", 0) });
    const toggle = vi.fn(() => void toggleDictation(s.deps));
    cleanups.push(installDictationListeners(window, s.store, toggle, () => busy));
    return { ...s, toggle };
  }

  it("the shortcut toggles, auto-repeat is ignored, its default is prevented", () => {
    const l = listen({});
    expect(key("keydown", ctrlAltD).defaultPrevented).toBe(true);
    key("keydown", { ...ctrlAltD, repeat: true });
    key("keydown", { key: "d", code: "KeyD", ctrlKey: true });
    expect(l.toggle).toHaveBeenCalledTimes(1);
  });

  it("no shortcut set: nothing toggles", () => {
    const l = listen({ key: "" });
    key("keydown", ctrlAltD);
    expect(l.toggle).not.toHaveBeenCalled();
  });

  it("while the set-up or the settings tab is open nothing toggles", () => {
    const l = listen({ mouse: 1 }, true);
    key("keydown", ctrlAltD);
    mouse("mousedown", 1);
    expect(l.toggle).not.toHaveBeenCalled();
  });

  it("hold mode: the release of the main key stops, with Shift still held", async () => {
    const l = listen({ mode: "hold", key: "Ctrl+Shift+1" });
    key("keydown", { key: "!", code: "Digit1", ctrlKey: true, shiftKey: true });
    await vi.waitFor(() => expect(l.store.getState().phase).toBe("recording"));
    key("keyup", { key: "!", code: "Digit1", shiftKey: true });
    expect(l.toggle).toHaveBeenCalledTimes(2);
    await vi.waitFor(() => expect(l.store.getState().phase).toBe("idle"));
    expect(l.calls).toContain("stop");
  });

  it("hold mode: a release while still starting is ignored, the recording runs on", async () => {
    const l = listen({ mode: "hold", key: "Ctrl+Space" });
    l.store.setState({ phase: "starting" });
    key("keyup", { key: " ", code: "Space" });
    expect(l.toggle).not.toHaveBeenCalled();
  });

  it("toggle mode: a release does nothing", () => {
    const l = listen({ mode: "toggle" });
    l.store.setState({ phase: "recording" });
    key("keyup", ctrlAltD);
    mouse("mouseup", 1);
    expect(l.toggle).not.toHaveBeenCalled();
  });

  it("the mouse button toggles, holds and keeps its click from the page", () => {
    const l = listen({ mouse: 3, mode: "hold" });
    mouse("mousedown", 0);
    mouse("mousedown", 2);
    expect(l.toggle).not.toHaveBeenCalled();
    expect(mouse("mousedown", 3).defaultPrevented).toBe(true);
    expect(l.toggle).toHaveBeenCalledTimes(1);
    l.store.setState({ phase: "recording" });
    mouse("mouseup", 3);
    expect(l.toggle).toHaveBeenCalledTimes(2);
    expect(mouse("auxclick", 3).defaultPrevented).toBe(true);
    expect(mouse("auxclick", 1).defaultPrevented).toBe(false);
  });
});
