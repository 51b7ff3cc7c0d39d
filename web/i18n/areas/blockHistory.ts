import type { AreaTable } from "../tables";

export default {
  de: {
    "hist.empty":
      "Noch keine früheren Versionen. Sobald du den Text änderst und speicherst, bleibt der alte Stand hier erhalten.",
    "hist.limit": "Es werden die letzten {n} Versionen aufgehoben.",
    "hist.entry": "Version {v}",
    "hist.lines": "{n} Zeilen",
    "hist.show": "Verlauf anzeigen ({n})",
    "hist.hide": "Verlauf ausblenden",
    "hist.diff": "Änderung von dieser Version zu Version {v} (− entfernt, + neu):",
    "hist.same": "Der Text ist gleich wie in der Folgeversion.",
    "hist.restore": "In Textfeld übernehmen",
    "hist.restored":
      "Text von Version {v} übernommen. Mit Speichern wird daraus eine neue Version.",
  },
  en: {
    "hist.empty":
      "No earlier versions yet. As soon as you change the text and save, the previous state is kept here.",
    "hist.limit": "The last {n} versions are kept.",
    "hist.entry": "Version {v}",
    "hist.lines": "{n} lines",
    "hist.show": "Show history ({n})",
    "hist.hide": "Hide history",
    "hist.diff": "Change from this version to version {v} (− removed, + new):",
    "hist.same": "The text is the same as in the following version.",
    "hist.restore": "Put into text field",
    "hist.restored": "Text of version {v} taken over. Saving turns it into a new version.",
  },
  fr: {
    "hist.empty":
      "Pas encore de versions précédentes. Dès que tu modifies le texte et l’enregistres, l’ancien état est conservé ici.",
    "hist.limit": "Les {n} dernières versions sont conservées.",
    "hist.entry": "Version {v}",
    "hist.lines": "{n} lignes",
    "hist.show": "Afficher l’historique ({n})",
    "hist.hide": "Masquer l’historique",
    "hist.diff": "Modification de cette version à la version {v} (− supprimé, + nouveau) :",
    "hist.same": "Le texte est identique à celui de la version suivante.",
    "hist.restore": "Reprendre dans le champ de texte",
    "hist.restored":
      "Texte de la version {v} repris. L’enregistrement en fera une nouvelle version.",
  },
  es: {
    "hist.empty":
      "Todavía no hay versiones anteriores. En cuanto cambies el texto y lo guardes, el estado anterior se conservará aquí.",
    "hist.limit": "Se conservan las últimas {n} versiones.",
    "hist.entry": "Versión {v}",
    "hist.lines": "{n} líneas",
    "hist.show": "Mostrar historial ({n})",
    "hist.hide": "Ocultar historial",
    "hist.diff": "Cambio de esta versión a la versión {v} (− eliminado, + nuevo):",
    "hist.same": "El texto es igual que en la versión siguiente.",
    "hist.restore": "Pasar al campo de texto",
    "hist.restored":
      "Texto de la versión {v} recuperado. Al guardar se convierte en una nueva versión.",
  },
  it: {
    "hist.empty":
      "Non ci sono ancora versioni precedenti. Appena modifichi il testo e salvi, lo stato precedente viene conservato qui.",
    "hist.limit": "Vengono conservate le ultime {n} versioni.",
    "hist.entry": "Versione {v}",
    "hist.lines": "{n} righe",
    "hist.show": "Mostra cronologia ({n})",
    "hist.hide": "Nascondi cronologia",
    "hist.diff": "Modifica da questa versione alla versione {v} (− rimosso, + nuovo):",
    "hist.same": "Il testo è uguale a quello della versione successiva.",
    "hist.restore": "Riporta nel campo di testo",
    "hist.restored": "Testo della versione {v} ripreso. Salvando diventa una nuova versione.",
  },
} satisfies AreaTable;
