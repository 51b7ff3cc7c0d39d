import type { AreaTable } from "../tables";

export default {
  de: {
    "var.name": "Name der Variablen:",
    "var.replaceAll": "Der Text kommt noch {count}-mal vor. Alle durch die Variable ersetzen?",
    "var.replaceTitle": "Als Variable übernehmen",
    "var.replaceYes": "Alle ersetzen",
    "var.replaceNo": "Nur diese Stelle",
  },
  en: {
    "var.name": "Variable name:",
    "var.replaceAll": "The text appears {count} more times. Replace all with the variable?",
    "var.replaceTitle": "Define as variable",
    "var.replaceYes": "Replace all",
    "var.replaceNo": "Only this one",
  },
  fr: {
    "var.name": "Nom de la variable :",
    "var.replaceAll": "Le texte apparaît encore {count} fois. Tout remplacer par la variable ?",
    "var.replaceTitle": "Définir comme variable",
    "var.replaceYes": "Tout remplacer",
    "var.replaceNo": "Seulement ici",
  },
  es: {
    "var.name": "Nombre de la variable:",
    "var.replaceAll": "El texto aparece {count} veces más. ¿Reemplazar todo por la variable?",
    "var.replaceTitle": "Definir como variable",
    "var.replaceYes": "Reemplazar todo",
    "var.replaceNo": "Solo esta",
  },
  it: {
    "var.name": "Nome della variabile:",
    "var.replaceAll": "Il testo compare altre {count} volte. Sostituire tutto con la variabile?",
    "var.replaceTitle": "Definisci come variabile",
    "var.replaceYes": "Sostituisci tutto",
    "var.replaceNo": "Solo questa",
  },
} satisfies AreaTable;
