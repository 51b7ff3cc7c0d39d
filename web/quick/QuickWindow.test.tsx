// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { QuickWindow, quickIdleResetMs, type QuickDeps } from "./QuickWindow";

const payload = {
  library: [
    { id: "b1", title: "Summary report", content: "Summarise {{topic}} for {{reader}}." },
    { id: "b2", title: "Signature", content: "Kind regards\n\n" },
  ],
  tabs: [{ id: "t1", title: "Mail", content: "Dear {{reader}},", vars: { reader: "Ann" } }],
};

function setup(overrides: Partial<QuickDeps> = {}) {
  let now = 1_000_000;
  let show: (() => void) | null = null;
  const copied: string[] = [];
  const hides: boolean[] = [];
  const deps: QuickDeps = {
    load: async () => payload,
    mainShown: async () => {},
    writeClipboard: async (text) => void copied.push(text),
    hide: (paste) => void hides.push(paste),
    openMain: vi.fn(),
    onShow: async (handler) => {
      show = handler;
      return () => (show = null);
    },
    autopaste: () => false,
    now: () => now,
    ...overrides,
  };
  render(<QuickWindow deps={deps} />);
  const $ = <T extends Element = HTMLElement>(selector: string) =>
    document.querySelector<T>(selector);
  const rows = () =>
    [...document.querySelectorAll('[data-quick="row"]')].map(
      (row) => row.querySelector(".quick-title")!.textContent,
    );
  const selected = () => $('[data-quick="row"].on .quick-title')?.textContent;
  const key = (key: string, target: Element = $(".quick")!) =>
    act(() => void fireEvent.keyDown(target, { key }));
  const type = (text: string) =>
    act(
      () =>
        void fireEvent.change($<HTMLInputElement>(".quick-search")!, { target: { value: text } }),
    );
  const settle = () => act(() => new Promise((r) => setTimeout(r, 40)));
  return {
    deps,
    copied,
    hides,
    $,
    rows,
    selected,
    key,
    type,
    settle,
    show: async (after = 0) => {
      now += after;
      await act(async () => show?.());
      await settle();
    },
  };
}

// A show moves the focus after a short delay of its own, which a busy machine can stretch.
const focusComesTo = (element: () => Element | null) =>
  vi.waitFor(() => expect(document.activeElement).toBe(element()));

beforeEach(() => {
  langStore.setState({ lang: "en" });
  Element.prototype.scrollIntoView = () => {};
});
afterEach(cleanup);

describe("QuickWindow", () => {
  it("lists blocks then prompts and copies an item without variables at once", async () => {
    const q = setup();
    await q.settle();
    expect(document.documentElement.classList.contains("is-quick")).toBe(true);
    expect(q.rows()).toEqual(["Summary report", "Signature", "Mail"]);
    await focusComesTo(() => q.$(".quick-search"));
    q.type("sig");
    q.key("Enter");
    await q.settle();
    expect(q.copied).toEqual(["Kind regards"]);
    expect(q.hides).toEqual([true]);
    expect(q.$('[data-quick="hint"]')!.textContent).toBe("Copied");
    // Shown again within ten minutes: the notice stays until the query changes.
    await q.show(60_000);
    expect(q.$('[data-quick="hint"]')!.textContent).toBe("Copied");
    q.type("x");
    expect(q.$('[data-quick="hint"]')!.textContent).toBe("↑↓ choose · Enter confirm · Esc close");
  });

  it("keeps the selection inside the list", async () => {
    const q = setup();
    await q.settle();
    q.key("ArrowUp");
    expect(q.selected()).toBe("Summary report");
    for (let i = 0; i < 5; i++) q.key("ArrowDown");
    expect(q.selected()).toBe("Mail");
    q.type("mail");
    expect(q.selected()).toBe("Mail");
    q.type("nothing like it");
    expect(q.$('[data-quick="empty"]')!.textContent).toBe("Nothing found.");
  });

  it("fills the variables in a form: prefilled from the prompt, Enter moves on and finishes", async () => {
    const q = setup({ autopaste: () => true });
    await q.settle();
    q.type("mail");
    q.key("Enter");
    const fields = () => [...document.querySelectorAll<HTMLInputElement>("[data-quick-var]")];
    expect(fields().map((f) => [f.dataset.quickVar, f.value])).toEqual([["reader", "Ann"]]);
    expect(q.$('[data-quick="finish"]')!.textContent).toBe("Paste");
    q.key("Escape");
    expect(q.$('[data-quick="form"]')).toBeNull();
    q.type("summary");
    q.key("Enter");
    expect(fields().map((f) => [f.dataset.quickVar, f.value])).toEqual([
      ["topic", ""],
      ["reader", ""],
    ]);
    expect(document.activeElement).toBe(fields()[0]);
    act(() => void fireEvent.change(fields()[0], { target: { value: "sales" } }));
    q.key("Enter", fields()[0]);
    expect(document.activeElement).toBe(fields()[1]);
    expect(q.$('[data-quick="preview"]')!.textContent).toBe("Summarise sales for .");
    act(() => void fireEvent.change(fields()[1], { target: { value: "Bob" } }));
    q.key("Enter", fields()[1]);
    await q.settle();
    expect(q.copied).toEqual(["Summarise sales for Bob."]);
    expect(q.hides).toEqual([true]);
    expect(q.$('[data-quick="form"]')).toBeNull();
  });

  it("keeps the form when the clipboard refuses, and Escape in the list hides without paste", async () => {
    const q = setup({ writeClipboard: () => Promise.reject(new Error("denied")) });
    await q.settle();
    q.type("sig");
    q.key("Enter");
    await q.settle();
    expect(q.$('[data-quick="hint"]')!.textContent).toBe("Could not copy");
    expect(q.hides).toEqual([]);
    q.key("Escape");
    expect(q.hides).toEqual([false]);
    expect(q.$<HTMLInputElement>(".quick-search")!.value).toBe("");
  });

  it("brings back an open form and its field within ten minutes, starts over after", async () => {
    const q = setup();
    await q.settle();
    q.type("summary");
    q.key("Enter");
    const reader = () => q.$<HTMLInputElement>('[data-quick-var="reader"]')!;
    act(() => reader().focus());
    act(() => void fireEvent.change(reader(), { target: { value: "Eve" } }));
    act(() => reader().blur());
    await q.show(quickIdleResetMs - 1);
    expect(reader().value).toBe("Eve");
    await focusComesTo(reader);
    await q.show(quickIdleResetMs + 1);
    expect(q.$('[data-quick="form"]')).toBeNull();
    await focusComesTo(() => q.$(".quick-search"));
  });

  it("says when there is nothing at all, and reloads at a show", async () => {
    let stored: unknown = null;
    const q = setup({ load: async () => stored });
    await q.settle();
    expect(q.$('[data-quick="empty"]')!.textContent).toBe("No blocks or prompts yet.");
    stored = payload;
    await act(async () => void window.dispatchEvent(new Event("kv:quick-show")));
    await q.settle();
    expect(q.rows()).toHaveLength(3);
    act(() => q.$<HTMLButtonElement>(".quick-foot button")!.click());
    expect(q.deps.openMain).toHaveBeenCalledOnce();
  });

  it("reads at start once the main window has shown, unless a show read first", async () => {
    for (const showFirst of [false, true]) {
      let mainShown = () => {};
      const loads: string[] = [];
      const q = setup({
        mainShown: () => new Promise<void>((resolve) => (mainShown = resolve)),
        load: async () => (loads.push("load"), payload),
      });
      await q.settle();
      expect(loads).toEqual([]);
      if (showFirst) {
        await q.show();
        q.type("sig");
      }
      await act(async () => mainShown());
      await q.settle();
      expect(loads).toEqual(["load"]);
      // The read at start resets the view; one after a show would throw the query away.
      expect(q.$<HTMLInputElement>(".quick-search")!.value).toBe(showFirst ? "sig" : "");
      cleanup();
    }
  });

  it("renders the rows in view of a long list and the others as they scroll in", async () => {
    const library = Array.from({ length: 2000 }, (_, i) => ({
      id: `b${i}`,
      title: `Block ${i}`,
      content: "text",
    }));
    const q = setup({ load: async () => ({ library }) });
    await q.settle();
    expect(q.rows().length).toBeLessThan(60);
    expect(q.rows()[0]).toBe("Block 0");
    expect(q.$('[data-quick="row"]')!.getAttribute("aria-setsize")).toBe("2000");
    const list = q.$(".quick-list")!;
    act(() => {
      list.scrollTop = 34 * 1500;
      fireEvent.scroll(list);
    });
    expect(q.rows()).toContain("Block 1500");
    expect(q.rows()).not.toContain("Block 0");
    q.type("Block 1999");
    expect(q.rows()).toEqual(["Block 1999"]);
  });
});
