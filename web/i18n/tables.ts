/**
 * The translation tables: one module per area in ./areas, each exporting its texts in the
 * five languages. German is the reference and the fallback for a text missing elsewhere.
 */
export const LANGS = ["de", "en", "fr", "es", "it"] as const;
export type Lang = (typeof LANGS)[number];

/** Texts of one area, by key ("<area>.<name>"), for each language. */
export type AreaTable = Record<Lang, Record<string, string>>;

const modules = import.meta.glob<{ default: AreaTable }>("./areas/*.ts", { eager: true });

function merge(): Record<Lang, Record<string, string>> {
  const tables = Object.fromEntries(LANGS.map((lang) => [lang, {}])) as Record<
    Lang,
    Record<string, string>
  >;
  for (const [file, module] of Object.entries(modules)) {
    for (const lang of LANGS) {
      for (const [key, text] of Object.entries(module.default[lang] ?? {})) {
        if (key in tables[lang]) throw new Error(`translation key ${key} twice (${file})`);
        tables[lang][key] = text;
      }
    }
  }
  return tables;
}

export const TABLES = merge();
