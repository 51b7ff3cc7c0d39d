import { describe, expect, it } from "vitest";
import { MemoryStorage } from "../testing/memoryStorage";
import { hostOf, isLocalHost } from "./providers";
import { applyAiPatch, createAiSettingsStore, isConfigured, loadAiSettings } from "./settings";

describe("loadAiSettings", () => {
  const ollama = { provider: "ollama", url: "http://localhost:11434/v1", model: "", per: {} };
  it.each([
    ["missing", undefined, ollama],
    ["not JSON", "{", ollama],
    ["null", "null", ollama],
    [
      "an unknown provider",
      JSON.stringify({ provider: "x", url: "http://a/v1" }),
      { ...ollama, url: "http://a/v1" },
    ],
    [
      "a cloud provider keeps its fixed address",
      JSON.stringify({ provider: "openai", url: "http://evil/v1", model: "m" }),
      { provider: "openai", url: "https://api.openai.com/v1", model: "m", per: {} },
    ],
    [
      "members of the wrong type fall back alone; bad per entries are dropped",
      JSON.stringify({
        provider: "custom",
        url: 5,
        model: "m",
        per: {
          ollama: { url: "u", model: "x" },
          lmstudio: { url: 1, model: "y" },
          zzz: { url: "", model: "" },
        },
      }),
      { provider: "custom", url: "", model: "m", per: { ollama: { url: "u", model: "x" } } },
    ],
  ])("%s", (_name, stored, expected) => {
    const storage = new MemoryStorage(stored === undefined ? {} : { "kv.ai": stored });
    expect(loadAiSettings(storage)).toEqual(expected);
  });
  it("an unreadable storage gives the defaults", () => {
    expect(loadAiSettings(MemoryStorage.broken())).toEqual(ollama);
  });
});

describe("the settings store", () => {
  it("remembers address and model per provider across switches and writes kv.ai", () => {
    const storage = new MemoryStorage();
    const store = createAiSettingsStore(() => storage);
    store.getState().set({ model: "llama3" });
    store.getState().set({ provider: "lmstudio" });
    expect(store.getState()).toMatchObject({ url: "http://localhost:1234/v1", model: "" });
    store.getState().set({ model: "qwen" });
    store.getState().set({ provider: "ollama" });
    expect(store.getState()).toMatchObject({ url: "http://localhost:11434/v1", model: "llama3" });
    const written = JSON.parse(storage.getItem("kv.ai") ?? "");
    expect(Object.keys(written)).toEqual(["provider", "url", "model", "per"]);
    expect(written.per.lmstudio).toEqual({ url: "http://localhost:1234/v1", model: "qwen" });
    expect(loadAiSettings(storage)).toMatchObject({ provider: "ollama", model: "llama3" });
  });
  it("a cloud provider chosen first gets its fixed address and no model, whatever the patch", () => {
    const next = applyAiPatch(loadAiSettings(new MemoryStorage()), {
      provider: "anthropic",
      url: "http://x/v1",
    });
    expect(next).toMatchObject({
      provider: "anthropic",
      url: "https://api.anthropic.com/v1",
      model: "",
    });
  });
  it("a failing storage still changes the store", () => {
    const store = createAiSettingsStore(() => MemoryStorage.broken());
    store.getState().set({ model: "m" });
    expect(store.getState().model).toBe("m");
  });
});

describe("addresses", () => {
  it.each([
    ["http://localhost:11434/v1", "localhost", true],
    ["http://[::1]:8080/v1", "::1", true],
    ["  http://127.0.0.1/v1 ", "127.0.0.1", true],
    ["http://models.localhost/v1", "models.localhost", true],
    ["http://192.168.1.20:1234/v1", "192.168.1.20", false],
    ["https://api.openai.com/v1", "api.openai.com", false],
    ["not a url", "not a url", false],
  ])("%s: host %s, local %s", (address, host, local) => {
    expect(hostOf(address)).toBe(host);
    expect(isLocalHost(address)).toBe(local);
  });
  it.each([
    ["http://localhost:11434/v1", "m", true],
    ["HTTP://localhost/v1", "m", true],
    ["http://", "m", false],
    ["http://a b", "m", false],
    ["ftp://x", "m", false],
    ["http://localhost/v1", "  ", false],
  ])("configured(%j, %j) = %s", (url, model, expected) => {
    expect(isConfigured({ url, model })).toBe(expected);
  });
});
