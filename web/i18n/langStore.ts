/**
 * The interface language: the setting ("auto" or a code) as stored in kv.lang and the
 * resolved code. One store per page; the setting is read once, when the page's code loads.
 */
import { createStore } from "zustand/vanilla";
import { LANGS, type Lang } from "./tables";
import { pageStorage } from "../store/pageStorage";

export type LangSetting = "auto" | Lang;

export interface LangState {
  setting: LangSetting;
  lang: Lang;
  setSetting(value: LangSetting): void;
}

const KEY = "kv.lang";

export function isLang(value: unknown): value is Lang {
  return typeof value === "string" && (LANGS as readonly string[]).includes(value);
}

function readSetting(): LangSetting {
  try {
    const value = pageStorage()?.getItem(KEY);
    return value === "auto" || isLang(value) ? value : "auto";
  } catch {
    return "auto";
  }
}

/** The web view's language when it is one of ours, else English. */
export function resolveLang(setting: LangSetting, preferred?: string | null): Lang {
  if (setting !== "auto") return setting;
  try {
    const tag = preferred === undefined ? globalThis.navigator?.language : preferred;
    const code = (tag || "en").toLowerCase().slice(0, 2);
    return isLang(code) ? code : "en";
  } catch {
    return "en";
  }
}

function applyDocumentLang(lang: Lang): void {
  try {
    if (typeof document !== "undefined") document.documentElement.lang = lang;
  } catch {
    // A page without a document keeps its markup's language.
  }
}

export function createLangStore() {
  const setting = readSetting();
  const lang = resolveLang(setting);
  applyDocumentLang(lang);
  return createStore<LangState>()((set) => ({
    setting,
    lang,
    setSetting(value) {
      try {
        pageStorage()?.setItem(KEY, value);
      } catch {
        // The new setting holds for this run only.
      }
      const resolved = resolveLang(value);
      applyDocumentLang(resolved);
      set({ setting: value, lang: resolved });
    },
  }));
}

export const langStore = createLangStore();
