// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SpeechStatus } from "../bridge/bridge";
import { langStore } from "../i18n/langStore";
import { defaultSpeechSettings } from "./settings";
import { captureKey, SpeechSettingsTab } from "./SpeechSettingsTab";
import { createSpeechStore, type SpeechEnv } from "./speechStore";
import type { SpeechViewHost } from "./views";

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

const installed: SpeechStatus = {
  installed: true,
  path: "/m/model.gguf",
  dir: "/m",
  free_bytes: 1,
  model_bytes: 1_558_162_944,
  cpu_ok: true,
};

const keyOf = (key: string, code: string, mods = "") => ({
  key,
  code,
  ctrlKey: mods.includes("c"),
  altKey: mods.includes("a"),
  shiftKey: mods.includes("s"),
  metaKey: mods.includes("m"),
});

describe("captureKey", () => {
  const cases: [string, ReturnType<typeof keyOf>, ReturnType<typeof captureKey>][] = [
    ["Ctrl+Alt+D", keyOf("d", "KeyD", "ca"), { kind: "accept", key: "Ctrl+Alt+D" }],
    ["F5 alone", keyOf("F5", "F5"), { kind: "accept", key: "F5" }],
    ["a bare letter", keyOf("d", "KeyD"), { kind: "needsMod" }],
    ["Shift and a letter", keyOf("D", "KeyD", "s"), { kind: "needsMod" }],
    ["a bare modifier", keyOf("Control", "ControlLeft", "c"), { kind: "ignore" }],
    ["Escape", keyOf("Escape", "Escape"), { kind: "cancel" }],
  ];
  it.each(cases)("%s", (_name, event, expected) => expect(captureKey(event)).toEqual(expected));
});

function showTab(status: SpeechStatus = installed) {
  const saved: unknown[] = [];
  const env = {
    load: () => ({ ...defaultSpeechSettings }),
    save: (record: unknown) => void saved.push(record),
    status: vi.fn(async () => status),
  } as unknown as SpeechEnv;
  const store = createSpeechStore(env);
  const host: SpeechViewHost = {
    devices: async () => [],
    pickFolder: async () => null,
    ask: vi.fn(async () => true),
    remove: vi.fn(async () => null),
  };
  const view = render(<SpeechSettingsTab store={store} host={host} />);
  const q = (name: string) => view.container.querySelector(`[data-speech-set="${name}"]`);
  return { store, host, env, saved, q, root: view.container };
}

describe("the dictation settings tab", () => {
  it("marks itself as the dictation settings and shows the model", async () => {
    const t = showTab();
    await act(async () => {});
    expect(t.root.querySelector('[data-setting="speech"]')).not.toBeNull();
    expect(t.q("state")!.textContent).toBe("Installed (1.56 GB)");
    expect(t.q("dir")!.textContent).toBe("Location: /m");
  });

  it("key capture: a bare letter asks for a modifier and goes on, Ctrl+Alt+K is stored", async () => {
    const t = showTab();
    await act(async () => {});
    fireEvent.click(t.q("changeKey")!);
    expect(t.q("key")!.textContent).toBe("Press a key … (Esc cancels)");
    fireEvent.keyDown(window, { key: "k", code: "KeyK" });
    expect(t.q("message")!.textContent).toBe("A shortcut needs Ctrl, Alt or a function key.");
    fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true, altKey: true });
    expect(t.store.getState().key).toBe("Ctrl+Alt+K");
    expect(t.q("key")!.textContent).toBe("Ctrl+Alt+K");
    expect(t.q("message")!.textContent).toBe("");
  });

  it("key capture: Escape ends it and keeps the old key", async () => {
    const t = showTab();
    fireEvent.click(t.q("changeKey")!);
    fireEvent.keyDown(window, { key: "Escape", code: "Escape" });
    expect(t.store.getState().key).toBe("Ctrl+Alt+D");
    expect(t.q("key")!.textContent).toBe("Ctrl+Alt+D");
  });

  it("mouse capture: left and right pass, the back button is stored as 3", () => {
    const t = showTab();
    fireEvent.click(t.q("changeMouse")!);
    fireEvent.mouseDown(window, { button: 0 });
    fireEvent.mouseDown(window, { button: 2 });
    expect(t.q("mouse")!.textContent).toBe("Press a mouse button … (Esc cancels)");
    fireEvent.mouseDown(window, { button: 3 });
    expect(t.store.getState().mouse).toBe(3);
    expect(t.q("mouse")!.textContent).toBe("back mouse button");
    fireEvent.click(t.q("clearMouse")!);
    expect(t.store.getState().mouse).toBe(0);
    expect(t.q("mouse")!.textContent).toBe("not assigned");
  });

  it("Clear empties the shortcut", () => {
    const t = showTab();
    fireEvent.click(t.q("clearKey")!);
    expect(t.store.getState().key).toBe("");
    expect(t.q("key")!.textContent).toBe("not assigned");
    expect(t.q("clearKey")).toBeNull();
  });

  it("Remove model asks, removes in the chosen folder and asks the status anew", async () => {
    const t = showTab();
    await act(async () => {});
    t.store.setState({ dir: "/m" });
    await act(async () => fireEvent.click(t.q("remove")!));
    expect(t.host.ask).toHaveBeenCalledWith(
      "The speech model (1.56 GB) will be deleted. You can download it again later.",
      { title: "Remove model", okLabel: "Remove model", cancelLabel: "Cancel" },
    );
    expect(t.host.remove).toHaveBeenCalledWith("/m");
    expect(t.env.status).toHaveBeenCalledTimes(2);
  });

  it("the language, mode and beep go to the store", async () => {
    const t = showTab({ ...installed, installed: false });
    await act(async () => {});
    expect(t.q("remove")).toBeNull();
    const language = t.q("language") as HTMLSelectElement;
    expect(language.options[0].textContent).toBe("App language (English)");
    expect([...language.options].slice(1).map((o) => o.value)).toEqual([
      "en",
      "de",
      "fr",
      "it",
      "es",
      "pt",
      "el",
      "nl",
      "pl",
      "vi",
      "zh",
      "ar",
      "ja",
      "ko",
    ]);
    fireEvent.change(language, { target: { value: "ko" } });
    fireEvent.click(t.root.querySelector('[data-setting="speechMode"] [data-value="hold"]')!);
    fireEvent.click(t.q("sound")!);
    expect(t.store.getState()).toMatchObject({ language: "ko", mode: "hold", sound: false });
    expect(t.saved).toHaveLength(3);
  });
});
