/**
 * Quick access in the main window: the settings with the host's answer, and `apply`, which
 * hands them to the host and falls back to another default shortcut when the default is
 * taken.
 */
import { createStore } from "zustand/vanilla";
import { bridge, type QuickLabels } from "../bridge/bridge";
import { translate } from "../i18n/translate";
import {
  loadQuickSettings,
  quickFallbackShortcuts,
  saveQuickSettings,
  type QuickSettings,
} from "./settings";

export type QuickStatus = "off" | "ok" | "taken" | "invalid" | "unavailable";

export interface QuickState extends QuickSettings {
  status: QuickStatus;
  pasteSupported: boolean;
  /** Merges the patch (a new shortcut counts as chosen unless said), saves, applies. */
  set(patch: Partial<QuickSettings>): void;
  /** Configures the host; never rejects, failures only change the status. */
  apply(): Promise<void>;
}

/** What the store needs of its surroundings; the page's own by default. */
export interface QuickEnv {
  load(): QuickSettings;
  save(settings: QuickSettings): void;
  configure(
    shortcut: string | null,
    background: boolean,
    autopaste: boolean,
    labels: QuickLabels,
  ): Promise<{ active: boolean }>;
  pasteSupported(): Promise<boolean>;
  labels(): { open: string; quick: string; quit: string };
}

export const pageQuickEnv: QuickEnv = {
  load: () => loadQuickSettings(),
  save: (settings) => saveQuickSettings(settings),
  configure: (...args) => bridge.quickConfigure(...args),
  pasteSupported: () => bridge.quickPasteSupported(),
  labels: () => ({
    open: translate("tray.open"),
    quick: translate("tray.quick"),
    quit: translate("tray.quit"),
  }),
};

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function settingsOf(state: QuickSettings): QuickSettings {
  const { enabled, shortcut, background, autopaste, chosen } = state;
  return { enabled, shortcut, background, autopaste, chosen };
}

export function createQuickStore(env: QuickEnv = pageQuickEnv) {
  return createStore<QuickState>()((set, get) => ({
    ...env.load(),
    status: "off",
    pasteSupported: false,

    set(patch) {
      const next = { ...patch };
      if ("shortcut" in patch && !("chosen" in patch)) next.chosen = true;
      set(next);
      env.save(settingsOf(get()));
      void get().apply();
    },

    async apply() {
      const { enabled, shortcut, background, autopaste, chosen } = get();
      const labels = env.labels();
      let first: unknown;
      try {
        const reply = await env.configure(enabled ? shortcut : null, background, autopaste, labels);
        const pasteSupported = await env.pasteSupported();
        set({ status: reply.active ? "ok" : "off", pasteSupported });
        return;
      } catch (error) {
        first = error;
      }
      const text = errorText(first);
      if (text.includes("taken") && !chosen && enabled) {
        for (const fallback of quickFallbackShortcuts) {
          if (fallback === shortcut) continue;
          try {
            await env.configure(fallback, background, autopaste, labels);
          } catch (error) {
            if (errorText(error).includes("taken")) continue;
            break;
          }
          const pasteSupported = await env.pasteSupported();
          set({ shortcut: fallback, status: "ok", pasteSupported });
          env.save(settingsOf(get()));
          return;
        }
      }
      set({
        status: text.includes("taken")
          ? "taken"
          : text.includes("invalid")
            ? "invalid"
            : "unavailable",
      });
    },
  }));
}

export type QuickStore = ReturnType<typeof createQuickStore>;

export const quickStore = createQuickStore();
