import { describe, expect, it } from "vitest";
import { LANGS } from "../i18n/tables";
import diff from "../i18n/areas/diff";
import editor from "../i18n/areas/editor";
import panel from "../i18n/areas/panel";
import variables from "../i18n/areas/var";

describe("texts of the editor areas", () => {
  it.each([
    ["editor", editor],
    ["var", variables],
    ["panel", panel],
    ["diff", diff],
  ])("%s has every key in all five languages, with the same placeholders", (_area, table) => {
    const keys = Object.keys(table.de).sort();
    const placeholders = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();
    for (const lang of LANGS) {
      const texts: Record<string, string> = table[lang];
      expect(Object.keys(texts).sort()).toEqual(keys);
      for (const key of keys) {
        expect(placeholders(texts[key]), `${lang} ${key}`).toEqual(
          placeholders(table.de[key as keyof typeof table.de]),
        );
      }
    }
  });
});
