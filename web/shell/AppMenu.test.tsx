// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { AppMenu, shortcutHint, type MenuActions } from "./AppMenu";

const names = [
  "addTab",
  "reopenClosedTab",
  "openFiles",
  "exportPromptFile",
  "copyResult",
  "exportResult",
  "toggleSidebar",
  "togglePanel",
  "openSettings",
  "openTeam",
  "openAbout",
] as const;
let actions: MenuActions;

beforeEach(() => {
  actions = Object.fromEntries(names.map((name) => [name, vi.fn()])) as unknown as MenuActions;
  langStore.setState({ lang: "de" });
});
afterEach(cleanup);

const button = () => document.querySelector<HTMLButtonElement>(".app-menu-btn")!;
const items = () =>
  [...document.querySelectorAll<HTMLElement>(".main-menu [role=menuitem]")].map((item) =>
    [item.dataset.id, item.textContent].join(" "),
  );

describe("main menu", () => {
  it("shows a known update on its button and as an entry that opens the about box", () => {
    render(<AppMenu actions={actions} update="2.0.1" />);
    expect(button().className).toBe("icon app-menu-btn has-update");
    expect(button().title).toBe("Menü – Update 2.0.1 verfügbar");
    expect(button().getAttribute("aria-label")).toBe("Menü");
    expect(document.querySelector('[data-menu="dot"]')).not.toBeNull();
    fireEvent.click(button());
    expect(items().slice(-3)).toEqual([
      "team Team…",
      "update Update verfügbar: 2.0.1",
      "about Über Kavrin…",
    ]);
    fireEvent.click(screen.getByText("Update verfügbar: 2.0.1"));
    expect(actions.openAbout).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".main-menu")).toBeNull();
  });

  it("without an update: plain title, no dot, no update entry; German key hints", () => {
    render(<AppMenu actions={actions} update={null} />);
    expect(button().className).toBe("icon app-menu-btn");
    expect(button().title).toBe("Menü");
    expect(document.querySelector('[data-menu="dot"]')).toBeNull();
    fireEvent.click(button());
    expect(button().getAttribute("aria-expanded")).toBe("true");
    expect(items()).toEqual([
      "new Neuer TabStrg+T",
      "reopen Geschlossenen Tab wiederherstellenStrg+Shift+T",
      "open Importieren…Strg+O",
      "saveas Prompt exportieren…Strg+Shift+S",
      "copy Ergebnis kopierenStrg+Shift+C",
      "export Ergebnis exportieren…",
      "side Seitenleiste ein-/ausklappenStrg+B",
      "panel Variablen & Ergebnis ein-/ausklappenStrg+Shift+B",
      "settings Einstellungen…",
      "team Team…",
      "about Über Kavrin…",
    ]);
    // The hints follow the language.
    act(() => langStore.setState({ lang: "en" }));
    expect(document.querySelector('[data-id="new"] kbd')?.textContent).toBe("Ctrl+T");
  });

  it.each<[string, keyof MenuActions]>([
    ["new", "addTab"],
    ["reopen", "reopenClosedTab"],
    ["open", "openFiles"],
    ["saveas", "exportPromptFile"],
    ["copy", "copyResult"],
    ["export", "exportResult"],
    ["side", "toggleSidebar"],
    ["panel", "togglePanel"],
    ["settings", "openSettings"],
    ["team", "openTeam"],
    ["about", "openAbout"],
  ])("%s runs %s and closes the menu", (id, action) => {
    render(<AppMenu actions={actions} update={null} />);
    fireEvent.click(button());
    fireEvent.click(document.querySelector(`[data-id="${id}"]`)!);
    expect(actions[action]).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".main-menu")).toBeNull();
  });
});

describe("shortcut hints", () => {
  it.each([
    ["German names the control key Strg", "T", true, "de", false, "Strg+Shift+T"],
    ["English without Shift", "O", false, "en", false, "Ctrl+O"],
    ["French as English", "O", false, "fr", false, "Ctrl+O"],
    ["Apple keyboards use the key symbols", "S", true, "de", true, "⌘⇧S"],
  ] as const)("%s: %s", (_name, letter, shift, lang, apple, expected) =>
    expect(shortcutHint(letter, shift, lang, apple)).toBe(expected),
  );
});
