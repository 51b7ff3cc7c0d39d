import type { AreaTable } from "../tables";

export default {
  de: {
    "tabs.saved": "Automatisch gespeichert",
    "tabs.new": "Neuer Tab (Strg+T)",
    "tabs.renamePrompt": "Tab-Name:",
    "tabs.saveFailed":
      "Speichern fehlgeschlagen – die Änderungen konnten nicht geschrieben werden.",
  },
  en: {
    "tabs.saved": "Saved automatically",
    "tabs.new": "New tab (Ctrl+T)",
    "tabs.renamePrompt": "Tab name:",
    "tabs.saveFailed": "Saving failed – your changes could not be written.",
  },
  fr: {
    "tabs.saved": "Enregistré automatiquement",
    "tabs.new": "Nouvel onglet (Ctrl+T)",
    "tabs.renamePrompt": "Nom de l’onglet :",
    "tabs.saveFailed": "L’enregistrement a échoué – tes modifications n’ont pas pu être écrites.",
  },
  es: {
    "tabs.saved": "Guardado automáticamente",
    "tabs.new": "Nueva pestaña (Ctrl+T)",
    "tabs.renamePrompt": "Nombre de la pestaña:",
    "tabs.saveFailed": "No se pudo guardar: tus cambios no se han podido escribir.",
  },
  it: {
    "tabs.saved": "Salvato automaticamente",
    "tabs.new": "Nuova scheda (Ctrl+T)",
    "tabs.renamePrompt": "Nome della scheda:",
    "tabs.saveFailed": "Salvataggio non riuscito – le tue modifiche non sono state scritte.",
  },
} satisfies AreaTable;
