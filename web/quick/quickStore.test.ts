import { describe, expect, it } from "vitest";
import { createQuickStore, type QuickEnv } from "./quickStore";
import { loadQuickSettings, saveQuickSettings, type QuickSettings } from "./settings";

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => void data.set(key, value),
    data,
  };
}

describe("loadQuickSettings", () => {
  const defaults = {
    enabled: true,
    shortcut: "Ctrl+Alt+Shift+P",
    background: false,
    autopaste: false,
    chosen: false,
  };
  it.each([
    ["missing", undefined, defaults],
    ["not JSON", "{", defaults],
    ["null", "null", defaults],
    ["blank shortcut", JSON.stringify({ shortcut: "  " }), defaults],
    [
      "fields of the wrong type fall back alone",
      JSON.stringify({
        enabled: "yes",
        background: true,
        autopaste: 1,
        shortcut: 5,
        chosen: "true",
      }),
      { ...defaults, background: true },
    ],
    [
      "a full record, shortcut untrimmed",
      JSON.stringify({
        enabled: false,
        shortcut: " Alt+F2",
        background: true,
        autopaste: true,
        chosen: true,
      }),
      { enabled: false, shortcut: " Alt+F2", background: true, autopaste: true, chosen: true },
    ],
  ])("%s", (_name, stored, expected) => {
    const storage = memoryStorage(stored === undefined ? {} : { "kv.quick": stored });
    expect(loadQuickSettings(storage)).toEqual(expected);
  });

  it("writes the five fields in order and survives a failing write", () => {
    const storage = memoryStorage();
    saveQuickSettings(
      { chosen: true, autopaste: false, background: true, shortcut: "Alt+X", enabled: true },
      storage,
    );
    expect(storage.data.get("kv.quick")).toBe(
      '{"enabled":true,"shortcut":"Alt+X","background":true,"autopaste":false,"chosen":true}',
    );
    const broken = {
      getItem: () => null,
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(() => saveQuickSettings(loadQuickSettings(storage), broken)).not.toThrow();
  });
});

/** A host that refuses the shortcuts in `taken` and records each configure call. */
function fakeEnv(
  settings: Partial<QuickSettings>,
  host: { taken?: string[]; error?: string } = {},
) {
  const calls: (string | null)[] = [];
  const saved: QuickSettings[] = [];
  let lang = "en";
  const env: QuickEnv = {
    load: () => ({
      enabled: true,
      shortcut: "Ctrl+Alt+Shift+P",
      background: false,
      autopaste: false,
      chosen: false,
      ...settings,
    }),
    save: (s) => void saved.push({ ...s }),
    configure: async (shortcut, _background, _autopaste, labels) => {
      calls.push(shortcut);
      lastLabels = labels;
      if (host.error) throw host.error;
      if (shortcut !== null && host.taken?.includes(shortcut)) throw "taken";
      return { active: shortcut !== null };
    },
    pasteSupported: async () => true,
    labels: () =>
      lang === "en"
        ? { open: "Open Kavrin", quick: "Quick access", quit: "Quit" }
        : { open: "Kavrin öffnen", quick: "Schnellzugriff", quit: "Beenden" },
  };
  let lastLabels: unknown;
  return { env, calls, saved, labels: () => lastLabels, setLang: (l: string) => (lang = l) };
}

describe("quickStore.apply", () => {
  it("registers the shortcut and asks whether pasting exists", async () => {
    const f = fakeEnv({});
    const store = createQuickStore(f.env);
    expect(store.getState()).toMatchObject({ status: "off", pasteSupported: false });
    await store.getState().apply();
    expect(f.calls).toEqual(["Ctrl+Alt+Shift+P"]);
    expect(store.getState()).toMatchObject({ status: "ok", pasteSupported: true });
    expect(f.labels()).toEqual({ open: "Open Kavrin", quick: "Quick access", quit: "Quit" });
    f.setLang("de");
    await store.getState().apply();
    expect(f.labels()).toEqual({ open: "Kavrin öffnen", quick: "Schnellzugriff", quit: "Beenden" });
  });

  it("adopts and saves the next free default when the default is taken", async () => {
    const f = fakeEnv({}, { taken: ["Ctrl+Alt+Shift+P"] });
    const store = createQuickStore(f.env);
    await store.getState().apply();
    expect(f.calls).toEqual(["Ctrl+Alt+Shift+P", "Ctrl+Alt+Shift+K"]);
    expect(store.getState()).toMatchObject({
      shortcut: "Ctrl+Alt+Shift+K",
      status: "ok",
      chosen: false,
    });
    expect(f.saved.at(-1)).toMatchObject({ shortcut: "Ctrl+Alt+Shift+K", chosen: false });
  });

  it("ends with taken when every default is taken, trying each other one once", async () => {
    const all = ["Ctrl+Alt+Shift+P", "Ctrl+Alt+Shift+K", "Ctrl+Alt+Shift+Y", "Ctrl+Alt+Shift+J"];
    const f = fakeEnv({ shortcut: "Ctrl+Alt+Shift+Y" }, { taken: all });
    const store = createQuickStore(f.env);
    await store.getState().apply();
    expect(f.calls).toEqual([
      "Ctrl+Alt+Shift+Y",
      "Ctrl+Alt+Shift+P",
      "Ctrl+Alt+Shift+K",
      "Ctrl+Alt+Shift+J",
    ]);
    expect(store.getState()).toMatchObject({
      status: "taken",
      shortcut: "Ctrl+Alt+Shift+Y",
      pasteSupported: false,
    });
  });

  it.each([
    [
      "a chosen shortcut taken tries no fallback",
      { chosen: true },
      { taken: ["Ctrl+Alt+Shift+P"] },
      "taken",
    ],
    ["invalid", {}, { error: "invalid" }, "invalid"],
    ["no host", {}, { error: "host channel unavailable" }, "unavailable"],
  ])("%s", async (_name, settings, host, status) => {
    const f = fakeEnv(settings, host);
    const store = createQuickStore(f.env);
    await store.getState().apply();
    expect(f.calls).toEqual(["Ctrl+Alt+Shift+P"]);
    expect(store.getState().status).toBe(status);
  });

  it("sends no shortcut while disabled", async () => {
    const f = fakeEnv({ enabled: false });
    const store = createQuickStore(f.env);
    await store.getState().apply();
    expect(f.calls).toEqual([null]);
    expect(store.getState().status).toBe("off");
  });

  it("set marks a new shortcut as chosen, saves and applies", async () => {
    const f = fakeEnv({});
    const store = createQuickStore(f.env);
    store.getState().set({ shortcut: "Alt+F2" });
    expect(f.saved.at(-1)).toEqual({
      enabled: true,
      shortcut: "Alt+F2",
      background: false,
      autopaste: false,
      chosen: true,
    });
    store.getState().set({ shortcut: "Ctrl+Alt+Shift+P", chosen: false });
    expect(f.saved.at(-1)).toMatchObject({ chosen: false });
    store.getState().set({ background: true });
    expect(f.saved.at(-1)).toMatchObject({ background: true, chosen: false });
    await new Promise((r) => setTimeout(r, 0));
    expect(f.calls).toEqual(["Alt+F2", "Ctrl+Alt+Shift+P", "Ctrl+Alt+Shift+P"]);
  });
});
