import type { AreaTable } from "../tables";

export default {
  de: { "common.untitled": "Unbenannt" },
  en: { "common.untitled": "Untitled" },
  fr: { "common.untitled": "Sans titre" },
  es: { "common.untitled": "Sin título" },
  it: { "common.untitled": "Senza titolo" },
} satisfies AreaTable;
