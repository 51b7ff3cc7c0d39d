// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { editorSettingsStore } from "../editor/settings";
import { langStore } from "../i18n/langStore";
import { themeStore } from "../shell/themeStore";
import { readSettingsTab, SettingsDialog } from "./SettingsDialog";
import { updateStore } from "./updates";

beforeEach(() => {
  localStorage.clear();
  langStore.setState({ lang: "en" });
});
afterEach(cleanup);

const shown = (root: HTMLElement) =>
  root.querySelector("[data-settings-panel]")?.getAttribute("data-settings-panel");

function open() {
  const close = vi.fn();
  const view = render(<SettingsDialog close={close} />);
  return { close, root: view.container, unmount: view.unmount };
}

describe("the tab shown", () => {
  it.each([null, "team", "", "AI"])("kv.settingsTab %j opens on general", (stored) => {
    if (stored !== null) localStorage.setItem("kv.settingsTab", stored);
    expect(readSettingsTab()).toBe("general");
    expect(shown(open().root)).toBe("general");
  });

  it("an id written before opening opens that tab, and a pick is kept for the next opening", () => {
    localStorage.setItem("kv.settingsTab", "ai");
    const first = open();
    expect(shown(first.root)).toBe("ai");
    expect(first.root.querySelector('[data-ai-set="panel"]')).not.toBeNull();
    fireEvent.click(first.root.querySelector('[data-settings-tab="editor"]')!);
    expect(shown(first.root)).toBe("editor");
    expect(localStorage.getItem("kv.settingsTab")).toBe("editor");
    first.unmount();
    expect(shown(open().root)).toBe("editor");
  });

  it("shows the six tabs in order, with the chosen one marked", () => {
    const { root } = open();
    const tabs = [...root.querySelectorAll<HTMLElement>('[role="tab"]')];
    expect(tabs.map((tab) => tab.dataset.settingsTab)).toEqual([
      "general",
      "editor",
      "ai",
      "speech",
      "quick",
      "sync",
    ]);
    expect(tabs.map((tab) => tab.textContent)).toEqual([
      "General",
      "Editor",
      "AI",
      "Speech",
      "Quick access",
      "Sync",
    ]);
    expect(tabs[0].getAttribute("aria-selected")).toBe("true");
    expect(tabs[0].className).toBe("on");
  });
});

describe("closing", () => {
  it("Escape anywhere, the close button and a press outside close; a press inside does not", () => {
    const { close, root } = open();
    fireEvent.mouseDown(root.querySelector(".setting-row")!);
    expect(close).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(root.querySelector('[aria-label="Close"]')!);
    fireEvent.mouseDown(root.querySelector(".overlay")!);
    expect(close).toHaveBeenCalledTimes(3);
  });
});

describe("general", () => {
  it("language and theme picks go to their stores", () => {
    const language = vi.spyOn(langStore.getState(), "setSetting").mockImplementation(() => {});
    const theme = vi.spyOn(themeStore.getState(), "setSetting").mockImplementation(() => {});
    langStore.setState({ setSetting: language });
    themeStore.setState({ setting: "dark", setSetting: theme });
    const { root } = open();
    const languages = [...root.querySelectorAll('[data-setting="language"] button')];
    expect(languages.map((b) => b.textContent)).toEqual([
      "Automatic",
      "Deutsch",
      "English",
      "Français",
      "Español",
      "Italiano",
    ]);
    fireEvent.click(root.querySelector('[data-setting="language"] [data-value="fr"]')!);
    expect(language).toHaveBeenCalledWith("fr");
    const dark = root.querySelector('[data-setting="theme"] [data-value="dark"]')!;
    expect(dark.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(dark);
    fireEvent.click(root.querySelector('[data-setting="theme"] [data-value="auto"]')!);
    expect(theme.mock.calls).toEqual([["dark"], ["auto"]]);
  });

  it("the update check box names the update host and switches the automatic checks", () => {
    const setAuto = vi.fn();
    updateStore.setState({ auto: false, setAuto });
    const { root } = open();
    const row = root.querySelector('[data-setting="autoUpdate"]')!;
    expect(row.textContent).toContain("kavrin.app");
    const box = row.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    expect(setAuto).toHaveBeenCalledWith(true);
    act(() => updateStore.setState({ auto: true }));
    expect(box.checked).toBe(true);
  });
});

describe("editor", () => {
  beforeEach(() => localStorage.setItem("kv.settingsTab", "editor"));

  it.each([
    [11, true, false],
    [14, false, false],
    [24, false, true],
  ])("at %i px: smaller disabled %s, larger disabled %s", (size, smaller, larger) => {
    act(() => editorSettingsStore.getState().set({ size }));
    const { root } = open();
    const stepper = root.querySelector('[data-setting="size"]')!;
    expect(stepper.textContent).toContain(`${size} px`);
    expect(stepper.querySelector<HTMLButtonElement>('[aria-label="Smaller"]')!.disabled).toBe(
      smaller,
    );
    expect(stepper.querySelector<HTMLButtonElement>('[aria-label="Larger"]')!.disabled).toBe(
      larger,
    );
  });

  it("the rows change the editor appearance at once", () => {
    act(() => editorSettingsStore.getState().set({ size: 14, wrap: true, font: "system" }));
    const { root } = open();
    const larger = root.querySelector<HTMLButtonElement>('[aria-label="Larger"]')!;
    fireEvent.click(larger);
    fireEvent.click(larger);
    expect(editorSettingsStore.getState().size).toBe(16);
    fireEvent.click(root.querySelector('[data-setting="size"] button:last-child')!);
    expect(editorSettingsStore.getState().size).toBe(14);
    const jetbrains = root.querySelector<HTMLElement>(
      '[data-setting="font"] [data-value="jetbrains"]',
    )!;
    expect(jetbrains.style.fontFamily).toContain("JetBrains Mono");
    fireEvent.click(jetbrains);
    fireEvent.click(root.querySelector('[data-setting="lineHeight"] [data-value="relaxed"]')!);
    fireEvent.click(root.querySelector('[data-setting="schemeDark"] [data-value="nord"]')!);
    fireEvent.click(root.querySelector('[data-setting="schemeLight"] [data-value="githubLight"]')!);
    fireEvent.click(root.querySelectorAll('[data-setting="display"] input')[0]);
    expect(editorSettingsStore.getState()).toMatchObject({
      font: "jetbrains",
      lineHeight: "relaxed",
      schemeDark: "nord",
      schemeLight: "githubLight",
      wrap: false,
    });
    expect(JSON.parse(localStorage.getItem("kv.editor")!)).toMatchObject({ font: "jetbrains" });
  });
});
