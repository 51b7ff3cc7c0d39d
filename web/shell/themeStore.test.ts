import { describe, expect, it } from "vitest";
import { MemoryStorage } from "../testing/memoryStorage";
import { createThemeStore, type ThemeEnv } from "./themeStore";

function fakeEnv(stored: string | null, systemDark: boolean | "unavailable") {
  const storage = new MemoryStorage(stored === null ? {} : { "kv.theme": stored });
  const listeners: (() => void)[] = [];
  const media = {
    matches: systemDark === true,
    addEventListener: (_: string, fn: () => void) => listeners.push(fn),
  } as unknown as MediaQueryList;
  const root = { dataset: {} as Record<string, string>, style: {} as Record<string, string> };
  const native: (string | null)[] = [];
  const env: ThemeEnv = {
    storage: () => storage,
    media: () => (systemDark === "unavailable" ? undefined : media),
    root: () => root as unknown as HTMLElement,
    setNativeTheme: async (t) => void native.push(t),
  };
  const setSystem = (dark: boolean) => {
    (media as { matches: boolean }).matches = dark;
    for (const fn of listeners) fn();
  };
  return { env, items: storage.items, root, native, setSystem };
}

describe("theme store", () => {
  it.each([
    ["Dark", false, "auto", "light"],
    ["dark", false, "dark", "dark"],
    [null, "unavailable", "auto", "dark"],
    ["light", true, "light", "light"],
  ] as const)(
    "stored %j with system dark %j gives %s / %s",
    (stored, systemDark, setting, theme) => {
      const { env, root } = fakeEnv(stored, systemDark);
      const store = createThemeStore(env);
      expect(store.getState()).toMatchObject({ setting, theme });
      expect(root.dataset.theme).toBe(theme);
    },
  );

  it("dark → auto on a light system clears the native theme and follows the system afterwards", () => {
    const { env, root, native, items, setSystem } = fakeEnv("dark", false);
    const store = createThemeStore(env);
    expect(native).toEqual(["dark"]);
    store.getState().setSetting("auto");
    expect(store.getState().theme).toBe("light");
    expect(root.dataset.theme).toBe("light");
    expect(native).toEqual(["dark", null]);
    expect(items.get("kv.theme")).toBe("auto");
    setSystem(true);
    expect(store.getState().theme).toBe("dark");
    expect(root.dataset.theme).toBe("dark");
  });

  it("with a fixed setting a change of the system changes nothing", () => {
    const { env, root, setSystem } = fakeEnv("light", false);
    const store = createThemeStore(env);
    setSystem(true);
    expect(store.getState().theme).toBe("light");
    expect(root.dataset.theme).toBe("light");
  });
});
