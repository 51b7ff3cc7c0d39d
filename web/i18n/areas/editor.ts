import type { AreaTable } from "../tables";

export default {
  de: {
    "editor.placeholder": "Text oder Bilder (Strg+V) einfügen… Variablen als {{name}} schreiben.",
  },
  en: { "editor.placeholder": "Paste text or images (Ctrl+V)… Write variables as {{name}}." },
  fr: {
    "editor.placeholder":
      "Collez du texte ou des images (Ctrl+V)… Écrivez les variables sous la forme {{name}}.",
  },
  es: {
    "editor.placeholder": "Pega texto o imágenes (Ctrl+V)… Escribe las variables como {{name}}.",
  },
  it: {
    "editor.placeholder": "Incolla testo o immagini (Ctrl+V)… Scrivi le variabili come {{name}}.",
  },
} satisfies AreaTable;
