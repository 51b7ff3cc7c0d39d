/** Text lookup by key in the current language, falling back to German, then to the key. */
import { useCallback } from "react";
import { useStore } from "zustand";
import { TABLES, type Lang } from "./tables";
import { langStore } from "./langStore";

export type TranslateParams = Record<string, string | number>;
export type Translate = (key: string, params?: TranslateParams) => string;

/**
 * Replaces each "{name}" of params in one pass over the text, so that a value which itself
 * contains "{other}" is inserted as it is and never searched again.
 */
export function fillPlaceholders(text: string, params?: TranslateParams): string {
  if (!params) return text;
  const names = Object.keys(params);
  if (names.length === 0) return text;
  const pattern = new RegExp(`\\{(${names.map(escapeRegExp).join("|")})\\}`, "g");
  return text.replace(pattern, (_whole, name: string) => String(params[name]));
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

export function lookup(lang: Lang, key: string): string {
  const own = TABLES[lang];
  if (Object.hasOwn(own, key)) return own[key];
  if (Object.hasOwn(TABLES.de, key)) return TABLES.de[key];
  return key;
}

export const translate: Translate = (key, params) =>
  fillPlaceholders(lookup(langStore.getState().lang, key), params);

export function currentLang(): Lang {
  return langStore.getState().lang;
}

/** translate, with the calling view subscribed to language changes. */
export function useTranslate(): Translate {
  const lang = useStore(langStore, (s) => s.lang);
  return useCallback<Translate>(
    (key, params) => fillPlaceholders(lookup(lang, key), params),
    [lang],
  );
}
