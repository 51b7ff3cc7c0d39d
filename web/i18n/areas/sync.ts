import type { AreaTable } from "../tables";

export default {
  de: {
    "sync.section": "Synchronisierung",
  },
  en: {
    "sync.section": "Sync",
  },
  fr: {
    "sync.section": "Synchronisation",
  },
  es: {
    "sync.section": "Sincronización",
  },
  it: {
    "sync.section": "Sincronizzazione",
  },
} satisfies AreaTable;
