// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createEditorSettingsStore } from "../editor/settings";
import { createDocStore, newTab, type DocStore, type Tab } from "../store";
import { createShellActions } from "./actions";
import { createShellStore, type ShellStore } from "./shellStore";
import { installShortcuts } from "./shortcuts";
import * as slots from "./featureSlots";

vi.mock("./featureSlots", async (original) => ({
  ...(await original<typeof import("./featureSlots")>()),
  openFiles: vi.fn(),
  exportPromptFile: vi.fn(),
}));

const tab = (id: string, extra: Partial<Tab> = {}) => newTab({ id, title: id, ...extra });

interface World {
  docs: DocStore;
  settings: ReturnType<typeof createEditorSettingsStore>;
  view: ShellStore;
  flush: ReturnType<typeof vi.fn>;
  clipboard: string[];
}

let world: World;
let remove: () => void;

beforeEach(() => {
  const docs = createDocStore(async () => {});
  docs.setState({
    ready: true,
    tabs: [
      tab("a", { content: "Hi {{name}}", vars: { name: "Ada" } }),
      tab("b", { content: "kept", open: false, closedAt: 200 }),
      tab("c", { content: "older", open: false, closedAt: 100 }),
    ],
    activeId: "a",
  });
  const settings = createEditorSettingsStore(null);
  const view = createShellStore({ sideOpen: true, panelOpen: true, sideMode: "blocks" });
  const flush = vi.fn(async () => true);
  const clipboard: string[] = [];
  const actions = createShellActions({
    docs,
    editorSettings: settings,
    view,
    flush,
    editor: () => null,
    writeClipboard: async (text) => {
      clipboard.push(text);
    },
  });
  remove = installShortcuts(window, actions);
  world = { docs, settings, view, flush, clipboard };
});

afterEach(() => {
  remove();
  vi.clearAllMocks();
});

interface Press {
  key: string;
  ctrl?: boolean;
  meta?: boolean;
  shift?: boolean;
  alt?: boolean;
}

function press(p: Press): KeyboardEvent {
  const event = new KeyboardEvent("keydown", {
    key: p.key,
    ctrlKey: p.ctrl ?? !p.meta,
    metaKey: p.meta ?? false,
    shiftKey: p.shift ?? false,
    altKey: p.alt ?? false,
    bubbles: true,
    cancelable: true,
  });
  // Pressed in a text field: the shortcuts act whatever has the focus.
  const field = document.createElement("textarea");
  document.body.append(field);
  field.dispatchEvent(event);
  field.remove();
  return event;
}

/** What a key press did, read from the stores. */
function effect(w: World): Record<string, unknown> {
  const s = w.docs.getState();
  return {
    open: s.tabs.filter((t) => t.open !== false).map((t) => t.id),
    activeId: s.activeId,
    side: w.view.getState().sideOpen,
    panel: w.view.getState().panelOpen,
    saved: w.view.getState().savedNote,
    size: w.settings.getState().size,
    flushes: w.flush.mock.calls.length,
    copied: w.clipboard.join("|"),
    importCalls: vi.mocked(slots.openFiles).mock.calls.length,
    exportCalls: vi.mocked(slots.exportPromptFile).mock.calls.length,
  };
}

const none = {};

describe("keyboard shortcuts", () => {
  const cases: [string, Press, Record<string, unknown>, boolean][] = [
    [
      "Ctrl+Shift+T reopens the tab closed last",
      { key: "T", shift: true },
      { open: ["a", "b"], activeId: "b" },
      true,
    ],
    [
      "Ctrl+Shift+t (Caps Lock) reopens too",
      { key: "t", shift: true },
      { open: ["a", "b"], activeId: "b" },
      true,
    ],
    ["Ctrl+t opens a new tab", { key: "t" }, { newTab: true }, true],
    ["Ctrl+Alt+t opens a new tab (Alt ignored)", { key: "t", alt: true }, { newTab: true }, true],
    ["⌘+t opens a new tab", { key: "t", meta: true }, { newTab: true }, true],
    ["Ctrl+T with Caps Lock does nothing", { key: "T" }, none, false],
    ["Ctrl+b collapses the sidebar", { key: "b" }, { side: false }, true],
    ["Ctrl+B (Caps Lock) collapses the sidebar", { key: "B" }, { side: false }, true],
    ["Ctrl+Shift+B collapses the panel", { key: "B", shift: true }, { panel: false }, true],
    ["Ctrl+o imports", { key: "o" }, { importCalls: 1 }, true],
    ["Ctrl+Shift+O does nothing", { key: "O", shift: true }, none, false],
    ["Ctrl+s saves and shows the note", { key: "s" }, { saved: true, flushes: 1 }, true],
    ["Ctrl+Shift+S exports the prompt", { key: "S", shift: true }, { exportCalls: 1 }, true],
    ["Ctrl+w closes the active tab", { key: "w" }, { open: [], newTab: true }, true],
    ["Ctrl+Shift+W does nothing", { key: "W", shift: true }, none, false],
    ["Ctrl+Shift+C copies the result", { key: "C", shift: true }, { copied: "Hi Ada" }, true],
    ["Ctrl+c is left to the system", { key: "c" }, none, false],
    ["Ctrl++ zooms in", { key: "+" }, { size: 15 }, true],
    ["Ctrl+= zooms in (Shift+0 on some layouts)", { key: "=", shift: true }, { size: 15 }, true],
    ["Ctrl+- zooms out", { key: "-" }, { size: 13 }, true],
    ["Ctrl+p is not ours", { key: "p" }, none, false],
    ["a plain t does nothing", { key: "t", ctrl: false }, none, false],
  ];

  it.each(cases)("%s", async (_name, keys, expected, prevented) => {
    const before = effect(world);
    const tabsBefore = world.docs.getState().tabs.length;
    const event = press(keys);
    await Promise.resolve();
    const after = effect(world);
    const { newTab: wantsNewTab, ...fields } = expected as { newTab?: boolean } & Record<
      string,
      unknown
    >;
    if (wantsNewTab) {
      const s = world.docs.getState();
      expect(s.tabs.length).toBe(tabsBefore + 1);
      const fresh = s.tabs[s.tabs.length - 1];
      expect(s.activeId).toBe(fresh.id);
      expect(fresh.content).toBe("");
      delete after.open;
      delete after.activeId;
      delete before.open;
      delete before.activeId;
      if (Array.isArray(fields.open)) {
        // Closing the only open tab leaves a fresh one open.
        expect(s.tabs.filter((t) => t.open !== false).map((t) => t.id)).toEqual([fresh.id]);
        delete fields.open;
      }
    }
    expect(after).toEqual({ ...before, ...fields });
    expect(event.defaultPrevented).toBe(prevented);
  });

  it("Ctrl+0 resets the zoom", () => {
    press({ key: "+" });
    press({ key: "+" });
    expect(world.settings.getState().size).toBe(16);
    press({ key: "0" });
    expect(world.settings.getState().size).toBe(14);
  });

  it("Ctrl+Shift+T with no closed tab does nothing, and reopens in closing order", () => {
    press({ key: "T", shift: true });
    press({ key: "T", shift: true });
    expect(world.docs.getState().activeId).toBe("c");
    const before = world.docs.getState();
    press({ key: "T", shift: true });
    expect(world.docs.getState()).toBe(before);
  });

  it.each([
    // [label, failing before, flush stores all, note at once, note and failure after the flush]
    ["saving works: the note at once and after", false, true, true, [true, false]],
    ["the flush fails: the note goes, the failure shows", false, false, true, [false, true]],
    ["saving failed, the flush stores all: the note once stored", true, true, false, [true, true]],
    ["saving failed and fails again: no note", true, false, false, [false, true]],
  ])("Ctrl+s when %s", async (_label, failing, stored, noteAtOnce, after) => {
    world.view.getState().set({ saveFailed: failing });
    world.flush.mockResolvedValueOnce(stored);
    press({ key: "s" });
    expect(world.view.getState().savedNote).toBe(noteAtOnce);
    await Promise.resolve();
    await Promise.resolve();
    const s = world.view.getState();
    // The failure flag itself is cleared by the persistence once a save succeeds.
    expect([s.savedNote, s.saveFailed]).toEqual(after);
  });

  it("Ctrl+s twice within 1.8 s keeps the note for 1.8 s after the second press", () => {
    vi.useFakeTimers();
    try {
      press({ key: "s" });
      vi.advanceTimersByTime(1_000);
      press({ key: "s" });
      vi.advanceTimersByTime(1_700);
      expect(world.view.getState().savedNote).toBe(true);
      vi.advanceTimersByTime(100);
      expect(world.view.getState().savedNote).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
