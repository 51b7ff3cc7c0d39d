import type { AreaTable } from "../tables";

// The line diff's own text; its key sits with the linked-range texts that show diffs most.
export default {
  de: { "anc.diffGap": "… {n} unveränderte Zeilen …" },
  en: { "anc.diffGap": "… {n} unchanged lines …" },
  fr: { "anc.diffGap": "… {n} lignes inchangées …" },
  es: { "anc.diffGap": "… {n} líneas sin cambios …" },
  it: { "anc.diffGap": "… {n} righe invariate …" },
} satisfies AreaTable;
