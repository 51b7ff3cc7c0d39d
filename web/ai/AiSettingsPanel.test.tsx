// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { MemoryStorage } from "../testing/memoryStorage";
import { AiSettingsPanel, type AiKeyAccess } from "./AiSettingsPanel";
import { createAiSettingsStore } from "./settings";

async function setup(stored: object, access: Partial<AiKeyAccess> = {}) {
  const store = createAiSettingsStore(() => new MemoryStorage({ "kv.ai": JSON.stringify(stored) }));
  const full: AiKeyAccess = {
    available: async () => true,
    read: async () => null,
    save: vi.fn(async () => {}),
    remove: vi.fn(async () => {}),
    models: vi.fn(async () => ["a", "b"]),
    ...access,
  };
  render(<AiSettingsPanel store={store} access={full} />);
  await act(async () => {});
  const $ = <T extends HTMLElement = HTMLButtonElement>(name: string) =>
    document.querySelector<T>(`[data-ai-set="${name}"]`);
  return { $, store, access: full };
}

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

describe("the AI settings tab", () => {
  it("a cloud provider without a key cannot be checked until a key is typed, which is used unsaved", async () => {
    const { $, access } = await setup({ provider: "anthropic", model: "claude" });
    expect($<HTMLInputElement>("url")!.disabled).toBe(true);
    expect($("load")!.textContent).toBe("Check key");
    expect($("load")!.disabled).toBe(true);
    fireEvent.change($("keyField")!, { target: { value: " sk-typed " } });
    expect($("load")!.disabled).toBe(false);
    await act(async () => fireEvent.click($("load")!));
    expect(access.models).toHaveBeenCalledWith(
      "https://api.anthropic.com/v1",
      "sk-typed",
      "anthropic",
    );
    expect(access.save).not.toHaveBeenCalled();
    expect($("status")!.textContent).toBe("Key is valid: 2 models");
  });

  it("offers every loaded model as a suggestion and the first 30 as buttons", async () => {
    const ids = Array.from({ length: 45 }, (_, i) => `model-${String(i).padStart(2, "0")}`);
    const { $ } = await setup({ provider: "ollama" }, { models: async () => ids });
    await act(async () => fireEvent.click($("load")!));
    expect(document.querySelectorAll("datalist option")).toHaveLength(45);
    expect($("models")!.querySelectorAll("button")).toHaveLength(30);
    expect($("status")!.textContent).toBe("45 models found");
  });

  it.each([
    ["an empty list", async () => [], "No models found."],
    [
      "a failure",
      async () => Promise.reject({ kind: "unreachable", message: "" }),
      "The server at localhost is not reachable. Is Ollama or LM Studio running?",
    ],
  ])("%s is shown as an error", async (_name, models, text) => {
    const { $ } = await setup({ provider: "ollama" }, { models });
    await act(async () => fireEvent.click($("load")!));
    expect($("status")!.className).toContain("err");
    expect($("status")!.textContent).toBe(text);
  });

  it("saves a trimmed key and removes it; without a keychain no key can be entered", async () => {
    const { $, access } = await setup({ provider: "lmstudio" });
    fireEvent.change($("keyField")!, { target: { value: " k1 " } });
    await act(async () => fireEvent.click($("keySave")!));
    expect(access.save).toHaveBeenCalledWith("lmstudio", "k1");
    expect($("keySaved")!.textContent).toBe("Key saved");
    await act(async () => fireEvent.click($("keyRemove")!));
    expect(access.remove).toHaveBeenCalledWith("lmstudio");
    cleanup();
    const none = await setup({ provider: "ollama" }, { available: async () => false });
    expect(none.$("keyField")).toBeNull();
    expect(none.$("key")!.textContent).toContain("No keychain available");
  });

  it("switching providers restores each one's address and model", async () => {
    const { $, store } = await setup({ provider: "ollama", model: "llama" });
    fireEvent.click($("provider")!.querySelector('[data-value="lmstudio"]')!);
    expect(store.getState()).toMatchObject({ url: "http://localhost:1234/v1", model: "" });
    fireEvent.click($("provider")!.querySelector('[data-value="ollama"]')!);
    expect(store.getState()).toMatchObject({ url: "http://localhost:11434/v1", model: "llama" });
  });
});
