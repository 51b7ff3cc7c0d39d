// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createDocStore, newTab, type Tab } from "../store";
import { reopenClosedTab } from "./actions";
import { shortcutHint } from "./AppMenu";
import { initials } from "./initials";
import { readLayoutFlags } from "./layoutFlags";
import { PromptDialog, promptText } from "./promptText";
import { railItems } from "./Sidebar";
import { installCloseHandling, startServices } from "./startup";
import { measureThumb } from "./TabScrollBar";
import { toast, Toasts } from "./toast";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("initials", () => {
  it.each([
    ["Code review", "Cr"],
    ["SQL", "Sq"],
    ["a-b c", "Ab"],
    ["x", "X"],
    ["—!?", "—!"],
    ["über alles", "Üa"],
    ["🙂 smile", "Sm"],
  ])("%s → %s", (title, expected) => expect(initials(title)).toBe(expected));
});

describe("layout flags", () => {
  const storage = (values: Record<string, string>) => ({
    getItem: (key: string) => values[key] ?? null,
    setItem: () => {},
  });
  it.each([
    [{}, { sideOpen: true, panelOpen: true, sideMode: "blocks" }],
    [
      { "kv.sideOpen": "0", "kv.panelOpen": "0", "kv.sideMode": "tree" },
      { sideOpen: false, panelOpen: false, sideMode: "tree" },
    ],
    [
      { "kv.sideOpen": "false", "kv.panelOpen": "", "kv.sideMode": "TREE" },
      { sideOpen: true, panelOpen: true, sideMode: "blocks" },
    ],
  ])("%j", (values, expected) => expect(readLayoutFlags(storage(values))).toEqual(expected));

  it("an unreadable storage gives the defaults", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
    };
    expect(readLayoutFlags(broken)).toEqual({
      sideOpen: true,
      panelOpen: true,
      sideMode: "blocks",
    });
  });
});

describe("reopenClosedTab", () => {
  const tab = (id: string, extra: Partial<Tab>) => newTab({ id, title: id, content: id, ...extra });
  it.each([
    ["no closed tab: nothing", [tab("a", {})], "a"],
    ["closed without a time: nothing", [tab("a", {}), tab("b", { open: false, closedAt: 0 })], "a"],
    [
      "the largest closing time",
      [
        tab("a", {}),
        tab("b", { open: false, closedAt: 5 }),
        tab("c", { open: false, closedAt: 9 }),
      ],
      "c",
    ],
    [
      "a tie: the first in store order",
      [
        tab("a", {}),
        tab("b", { open: false, closedAt: 9 }),
        tab("c", { open: false, closedAt: 9 }),
      ],
      "b",
    ],
  ])("%s", (_name, tabs, active) => {
    const docs = createDocStore(async () => {});
    docs.setState({ ready: true, tabs, activeId: "a" });
    reopenClosedTab(docs);
    const s = docs.getState();
    expect(s.activeId).toBe(active);
    expect(s.tabs.find((t) => t.id === active)?.open).not.toBe(false);
  });
});

describe("tab scroll bar", () => {
  it.each([
    [
      { scrollWidth: 501, clientWidth: 500, scrollLeft: 0 },
      { shown: false, left: 0, width: 0 },
    ],
    [
      { scrollWidth: 1000, clientWidth: 500, scrollLeft: 250 },
      { shown: true, left: 125, width: 250 },
    ],
    [
      { scrollWidth: 100_000, clientWidth: 500, scrollLeft: 99_500 },
      { shown: true, left: 472, width: 28 },
    ],
  ])("%j", (metrics, expected) => expect(measureThumb(metrics)).toEqual(expected));
});

describe("shortcut hints", () => {
  it.each([
    ["T", true, "de", false, "Strg+Shift+T"],
    ["O", false, "en", false, "Ctrl+O"],
    ["O", false, "fr", false, "Ctrl+O"],
    ["S", true, "de", true, "⌘⇧S"],
  ] as const)("%s %s %s apple=%s → %s", (letter, shift, lang, apple, expected) =>
    expect(shortcutHint(letter, shift, lang, apple)).toBe(expected),
  );
});

describe("railItems", () => {
  const item = (id: string, projectIds?: string[]) => ({
    id,
    kind: "snippet" as const,
    title: id,
    content: "",
    version: 1,
    projectIds,
  });
  const library = [item("free"), item("empty", []), item("mine", ["p1"]), item("other", ["p2"])];
  it("shows unlimited items and those of the active project", () => {
    expect(railItems(library, "p1").map((i) => i.id)).toEqual(["free", "empty", "mine"]);
    expect(railItems(library, null).map((i) => i.id)).toEqual(["free", "empty"]);
  });
});

describe("notices", () => {
  it("are dropped while no host is mounted", () => {
    toast("too early");
    render(<Toasts />);
    expect(document.querySelector(".toasts")).toBeNull();
  });

  it("show the last four; ok notices stay 3.5 s, errors 7 s; a click removes one", () => {
    vi.useFakeTimers();
    render(<Toasts />);
    act(() => {
      for (const n of [1, 2, 3, 4]) toast(`ok ${n}`);
      toast("bad", "error");
    });
    const texts = () => [...document.querySelectorAll(".toast")].map((e) => e.textContent);
    expect(texts()).toEqual(["ok 2", "ok 3", "ok 4", "bad"]);
    const bad = screen.getByRole("alert");
    expect(bad.dataset.toast).toBe("error");
    expect(screen.getAllByRole("status")[0].className).toBe("toast ok");
    act(() => vi.advanceTimersByTime(3_499));
    expect(texts()).toHaveLength(4);
    act(() => vi.advanceTimersByTime(1));
    expect(texts()).toEqual(["bad"]);
    act(() => vi.advanceTimersByTime(3_499));
    expect(texts()).toEqual(["bad"]);
    act(() => vi.advanceTimersByTime(1));
    expect(document.querySelector(".toasts")).toBeNull();
    act(() => toast("click me"));
    fireEvent.click(screen.getByText("click me"));
    expect(document.querySelector(".toasts")).toBeNull();
  });
});

describe("promptText", () => {
  it("answers nothing at once while no dialog is mounted", async () => {
    await expect(promptText("Name:")).resolves.toBeNull();
  });

  const ask = async (initial: string, answer: (input: HTMLInputElement) => void) => {
    render(<PromptDialog />);
    let result!: Promise<string | null>;
    act(() => {
      result = promptText("Name:", initial);
    });
    const input = screen.getByLabelText("Name:") as HTMLInputElement;
    expect(input.value).toBe(initial);
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, initial.length]);
    act(() => answer(input));
    const value = await result;
    expect(document.querySelector(".overlay")).toBeNull();
    return value;
  };
  const type = (input: HTMLInputElement, text: string) =>
    fireEvent.change(input, { target: { value: text } });

  it.each<[string, (input: HTMLInputElement) => void, string | null]>([
    [
      "OK answers the trimmed text",
      (i) => (type(i, "  Anna  "), fireEvent.click(screen.getByText("OK"))),
      "Anna",
    ],
    ["Enter submits", (i) => (type(i, "Bo"), fireEvent.submit(i.form!)), "Bo"],
    ["blank text is nothing", (i) => (type(i, "   "), fireEvent.submit(i.form!)), null],
    ["Cancel is nothing", () => fireEvent.click(screen.getByText("Cancel")), null],
    ["Escape is nothing", (i) => fireEvent.keyDown(i, { key: "Escape" }), null],
    [
      "a press outside the form is nothing",
      () => fireEvent.mouseDown(document.querySelector(".overlay")!),
      null,
    ],
    [
      "a press inside the form keeps the question",
      (i) => (fireEvent.mouseDown(i), fireEvent.submit(i.form!)),
      "start",
    ],
  ])("%s", async (_name, answer, expected) => {
    expect(await ask("start", answer)).toBe(expected);
  });
});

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
      target,
    });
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
    return { log, close, target, stop, registered: () => handler !== null };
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

  it("leaving the page starts a flush; without a window interface that is all", async () => {
    const s = setup(false, true);
    await Promise.resolve();
    expect(s.registered()).toBe(false);
    s.target.dispatchEvent(new Event("pagehide"));
    expect(s.log).toEqual(["flush"]);
  });
});
