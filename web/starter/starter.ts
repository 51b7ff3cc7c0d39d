/**
 * The starter packs in the five interface languages, and the origin ids of their items, which
 * let the same item be recognised when it is shared or imported later.
 */
import type { Lang } from "../i18n/tables";
import type { StarterContent } from "../store";
import { PACK_IDS, type PackId, type StarterPack } from "./pack";
import { de } from "./packs/de";
import { en } from "./packs/en";
import { es } from "./packs/es";
import { fr } from "./packs/fr";
import { it } from "./packs/it";

export const starterPacks: Readonly<Record<Lang, Readonly<Record<PackId, StarterPack>>>> = {
  de,
  en,
  fr,
  es,
  it,
};

export function isPackId(value: string): value is PackId {
  return (PACK_IDS as readonly string[]).includes(value);
}

export function starterPack(packId: PackId, lang: Lang): StarterPack {
  return starterPacks[lang][packId];
}

/** A title as lower-case ASCII words joined by "-", umlauts spelled out, accents dropped. */
export function slugify(title: string): string {
  const slug = title
    .toLowerCase()
    .replace(/ä/g, "ae")
    .replace(/ö/g, "oe")
    .replace(/ü/g, "ue")
    .replace(/ß/g, "ss")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "");
  return slug === "" ? "baustein" : slug;
}

/** One origin id per title, in order; a slug given before gets "-2" appended until it is new. */
export function originsOf(packId: string, lang: string, titles: readonly string[]): string[] {
  const given = new Set<string>();
  return titles.map((title) => {
    let slug = slugify(title);
    while (given.has(slug)) slug += "-2";
    given.add(slug);
    return `kv-${packId}-${lang}-${slug}`;
  });
}

/** The origin ids of a pack's 12 items, in item order. */
export function starterOrigins(packId: PackId, lang: Lang): string[] {
  return originsOf(
    packId,
    lang,
    starterPack(packId, lang).blocks.map((item) => item.title),
  );
}

/** What the document store puts into the library and the tabs for a pack. */
export function starterContent(packId: string, lang: Lang): StarterContent | null {
  if (!isPackId(packId)) return null;
  const pack = starterPack(packId, lang);
  const origins = starterOrigins(packId, lang);
  return {
    folder: pack.folder,
    items: pack.blocks.map((item, i) => ({ ...item, origin: origins[i] })),
    prompts: pack.prompts.map((p) => ({ ...p })),
  };
}
