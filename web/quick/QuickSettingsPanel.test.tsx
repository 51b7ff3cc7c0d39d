// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { langStore } from "../i18n/langStore";
import { QuickSettingsPanel } from "./QuickSettingsPanel";
import { createQuickStore, type QuickEnv } from "./quickStore";

function setup(pasteSupported = true) {
  const calls: (string | null)[] = [];
  const env: QuickEnv = {
    load: () => ({
      enabled: true,
      shortcut: "Ctrl+Alt+Shift+P",
      background: false,
      autopaste: false,
      chosen: false,
    }),
    save: () => {},
    configure: async (shortcut) => {
      calls.push(shortcut);
      return { active: shortcut !== null };
    },
    pasteSupported: async () => pasteSupported,
    labels: () => ({ open: "o", quick: "q", quit: "x" }),
  };
  const store = createQuickStore(env);
  render(<QuickSettingsPanel store={store} />);
  const $ = (name: string) => document.querySelector<HTMLElement>(`[data-quick-set="${name}"]`);
  const press = (code: string, mods: Partial<KeyboardEventInit> = {}) =>
    act(
      () =>
        void window.dispatchEvent(
          new KeyboardEvent("keydown", { code, key: code, ...mods, bubbles: true }),
        ),
    );
  return { store, calls, $, press };
}

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

describe("quick settings panel", () => {
  it("captures a shortcut from the key positions and applies it", async () => {
    const p = setup();
    await act(() => p.store.getState().apply());
    expect(p.$("status")!.textContent).toBe("Active: Ctrl+Alt+Shift+P");
    expect(p.$("default")).toBeNull();
    act(() => p.$("change")!.click());
    expect(p.$("shortcut")!.textContent).toBe("Keyboard shortcut: Press a key …");
    p.press("KeyA", { shiftKey: true });
    expect(p.$("status")!.textContent).toBe(
      "Please combine Ctrl, Alt or the Windows key with another key.",
    );
    expect(p.$("status")!.className).toContain("error");
    p.press("Numpad1", { ctrlKey: true });
    expect(p.$("status")!.textContent).toBe("This shortcut is not supported.");
    p.press("AltLeft", { ctrlKey: true, altKey: true });
    expect(p.$("shortcut")!.textContent).toContain("Press a key");
    p.press("KeyZ", { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(p.store.getState()).toMatchObject({ shortcut: "Ctrl+Alt+Shift+Super+Z", chosen: true });
    expect(p.calls.at(-1)).toBe("Ctrl+Alt+Shift+Super+Z");
    expect(p.$("shortcut")!.textContent).toBe("Keyboard shortcut: Ctrl+Alt+Shift+Super+Z");
    act(() => p.$("default")!.click());
    expect(p.store.getState()).toMatchObject({ shortcut: "Ctrl+Alt+Shift+P", chosen: false });
  });

  it("Escape ends the capture without a change, and the capture keeps keys from the page", () => {
    const p = setup();
    let seen = 0;
    const page = () => seen++;
    window.addEventListener("keydown", page);
    act(() => p.$("change")!.click());
    p.press("Escape");
    expect(p.$("shortcut")!.textContent).toBe("Keyboard shortcut: Ctrl+Alt+Shift+P");
    expect(seen).toBe(0);
    p.press("KeyQ", { ctrlKey: true });
    expect(seen).toBe(1);
    window.removeEventListener("keydown", page);
    expect(p.calls).toEqual([]);
  });

  it("offers automatic pasting only where the host can paste", async () => {
    const without = setup(false);
    await act(() => without.store.getState().apply());
    expect((without.$("autopaste") as HTMLInputElement).disabled).toBe(true);
    expect(document.body.textContent).toContain("On Linux the text is copied to the clipboard.");
    cleanup();
    const withPaste = setup(true);
    await act(() => withPaste.store.getState().apply());
    expect((withPaste.$("autopaste") as HTMLInputElement).disabled).toBe(false);
    act(() => void fireEvent.click(withPaste.$("autopaste")!));
    expect(withPaste.store.getState().autopaste).toBe(true);
    act(() => void fireEvent.click(withPaste.$("enabled")!));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(withPaste.calls.at(-1)).toBeNull();
    expect(withPaste.$("status")).toBeNull();
    expect(withPaste.$("shortcut")).toBeNull();
  });
});
