import { describe, expect, it } from "vitest";
import { LANGS, TABLES } from "./tables";
import { fillPlaceholders, lookup, translate } from "./translate";
import { createLangStore, langStore, resolveLang } from "./langStore";
import { MemoryStorage } from "../testing/memoryStorage";

/** Single-brace placeholders; double-brace prompt variables are text, not placeholders. */
const placeholders = (text: string) =>
  [...text.matchAll(/(?<!\{)\{([A-Za-z]+)\}(?!\})/g)].map((m) => m[1]).sort();

describe("tables", () => {
  it("every language has every German key with the same placeholders", () => {
    const problems: string[] = [];
    for (const lang of LANGS) {
      for (const [key, de] of Object.entries(TABLES.de)) {
        const text = TABLES[lang][key];
        if (typeof text !== "string") problems.push(`${lang}: ${key} missing`);
        else if (placeholders(text).join() !== placeholders(de).join())
          problems.push(`${lang}: ${key} placeholders`);
      }
      for (const key of Object.keys(TABLES[lang]))
        if (!(key in TABLES.de)) problems.push(`${lang}: ${key} not in German`);
    }
    expect(problems).toEqual([]);
  });

  it("texts name the product, never a web address", () => {
    for (const lang of LANGS) {
      for (const [key, text] of Object.entries(TABLES[lang]))
        expect(text, key).not.toMatch(/https?:|www\.|\.app\b/);
    }
  });
});

describe("translate", () => {
  it("replaces placeholders in one pass", () => {
    expect(fillPlaceholders("Es werden die letzten {n} Versionen aufgehoben.", { n: 3 })).toBe(
      "Es werden die letzten 3 Versionen aufgehoben.",
    );
    expect(fillPlaceholders("{n} und {n}", { n: 1500 })).toBe("1500 und 1500");
    expect(fillPlaceholders("{a} {b}", { a: "{b}", b: "x" })).toBe("{b} x");
    expect(fillPlaceholders("{title} {missing}", { title: "T", extra: "y" })).toBe("T {missing}");
    expect(fillPlaceholders("Du bist {{role}}.", {})).toBe("Du bist {{role}}.");
    expect(fillPlaceholders("Du bist {{role}}.", { role: "R" })).toBe("Du bist {R}.");
    expect(fillPlaceholders("$& $1", {})).toBe("$& $1");
    expect(fillPlaceholders("{v}", { v: "$&" })).toBe("$&");
    expect(fillPlaceholders("{a.b} {a_1}", { "a.b": 1, a_1: 2 })).toBe("1 2");
  });

  it("falls back to German, then to the key", () => {
    const key = Object.keys(TABLES.de)[0];
    const saved = TABLES.fr[key];
    delete TABLES.fr[key];
    try {
      expect(lookup("fr", key)).toBe(TABLES.de[key]);
    } finally {
      TABLES.fr[key] = saved;
    }
    expect(lookup("fr", "nowhere.key")).toBe("nowhere.key");
    langStore.setState({ lang: "de" });
    expect(translate("hist.limit", { n: 3 })).toBe("Es werden die letzten 3 Versionen aufgehoben.");
    langStore.setState({ lang: "en" });
    expect(translate("common.untitled")).toBe("Untitled");
  });
});

describe("language", () => {
  it.each([
    ["de-AT", "de"],
    ["FR-ca", "fr"],
    ["pt-BR", "en"],
    ["zh", "en"],
    ["", "en"],
    [null, "en"],
  ])("auto with %j resolves to %s", (tag, lang) => {
    expect(resolveLang("auto", tag)).toBe(lang);
  });

  it.each([
    ["EN", "auto"],
    ["de-DE", "auto"],
    ["xx", "auto"],
    ["it", "it"],
    ["auto", "auto"],
  ])("a stored kv.lang of %s is read as %s", (stored, setting) => {
    const storage = new MemoryStorage({ "kv.lang": stored });
    Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true });
    try {
      const store = createLangStore();
      expect(store.getState().setting).toBe(setting);
      store.getState().setSetting("es");
      expect(store.getState()).toMatchObject({ setting: "es", lang: "es" });
      expect(storage.items.get("kv.lang")).toBe("es");
    } finally {
      delete (globalThis as { localStorage?: unknown }).localStorage;
    }
  });
});
