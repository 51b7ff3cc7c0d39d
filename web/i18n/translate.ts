/** Text lookup by key in the current language, falling back to German, then to the key. */
import { useCallback } from "react";
import { useStore } from "zustand";
import { TABLES, type Lang } from "./tables";
import { langStore } from "./langStore";

export type TranslateParams = Record<string, string | number>;
export type Translate = (key: string, params?: TranslateParams) => string;

/**
 * Replaces "{name}" for each parameter in the record's order, literally (no patterns). The
 * text a parameter inserted is searched by the parameters after it, so the tables may build
 * one placeholder from another.
 */
export function fillPlaceholders(text: string, params?: TranslateParams): string {
  if (!params) return text;
  let result = text;
  for (const [name, value] of Object.entries(params)) {
    result = result.split(`{${name}}`).join(String(value));
  }
  return result;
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
