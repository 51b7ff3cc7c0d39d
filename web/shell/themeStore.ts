/**
 * The theme: the setting in kv.theme ("auto", "light" or "dark") and the resolved theme.
 * Applied through the root element's data-theme and the window's native theme.
 */
import { createStore } from "zustand/vanilla";
import { windowSetTheme } from "../bridge/bridge";
import { pageStorage } from "../store/pageStorage";

export type ThemeSetting = "auto" | "light" | "dark";
export type Theme = "light" | "dark";

export interface ThemeState {
  setting: ThemeSetting;
  theme: Theme;
  setSetting(value: ThemeSetting): void;
}

const KEY = "kv.theme";
const QUERY = "(prefers-color-scheme: dark)";

/** What the store needs of its surroundings; the page's own by default. */
export interface ThemeEnv {
  storage(): Pick<Storage, "getItem" | "setItem"> | undefined;
  /** The system preference query, or undefined when it cannot be asked. */
  media(): MediaQueryList | undefined;
  root(): HTMLElement | undefined;
  setNativeTheme(theme: Theme | null): Promise<void>;
}

export const pageThemeEnv: ThemeEnv = {
  storage: pageStorage,
  media: () => globalThis.matchMedia?.(QUERY),
  root: () => (typeof document === "undefined" ? undefined : document.documentElement),
  setNativeTheme: windowSetTheme,
};

function readSetting(env: ThemeEnv): ThemeSetting {
  try {
    const value = env.storage()?.getItem(KEY);
    return value === "light" || value === "dark" ? value : "auto";
  } catch {
    return "auto";
  }
}

function systemMedia(env: ThemeEnv): MediaQueryList | undefined {
  try {
    return env.media();
  } catch {
    return undefined;
  }
}

/** Light only when the system says so; dark when it prefers dark or cannot be asked. */
export function resolveTheme(
  setting: ThemeSetting,
  media: Pick<MediaQueryList, "matches"> | undefined,
): Theme {
  if (setting !== "auto") return setting;
  return media && !media.matches ? "light" : "dark";
}

function apply(env: ThemeEnv, theme: Theme, setting: ThemeSetting): void {
  try {
    const root = env.root();
    if (root) {
      root.dataset.theme = theme;
      root.style.colorScheme = theme;
    }
  } catch {
    // A page without a root element shows the default (dark) variables.
  }
  try {
    env.setNativeTheme(setting === "auto" ? null : theme).catch(() => {});
  } catch {
    // No host: nothing to tell.
  }
}

export function createThemeStore(env: ThemeEnv = pageThemeEnv) {
  const setting = readSetting(env);
  const media = systemMedia(env);
  const theme = resolveTheme(setting, media);
  apply(env, theme, setting);
  const store = createStore<ThemeState>()((set) => ({
    setting,
    theme,
    setSetting(value) {
      try {
        env.storage()?.setItem(KEY, value);
      } catch {
        // The setting holds for this run only.
      }
      const resolved = resolveTheme(value, systemMedia(env));
      apply(env, resolved, value);
      set({ setting: value, theme: resolved });
    },
  }));
  try {
    media?.addEventListener("change", () => {
      if (store.getState().setting !== "auto") return;
      const resolved = resolveTheme("auto", systemMedia(env));
      apply(env, resolved, "auto");
      store.setState({ theme: resolved });
    });
  } catch {
    // Without change events the theme follows the system at the next start.
  }
  return store;
}

export const themeStore = createThemeStore();
