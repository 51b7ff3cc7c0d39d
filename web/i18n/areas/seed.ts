import type { AreaTable } from "../tables";

export default {
  de: {
    "seed.role.title": "Rolle",
    "seed.role.content": "Du bist ein erfahrener {{rolle}}.\n",
    "seed.format.title": "Ausgabeformat",
    "seed.format.content": "## Ausgabeformat\nAntworte kurz und strukturiert in Markdown.\n",
    "seed.review.title": "Code-Review",
    "seed.review.content":
      "Du bist ein erfahrener Reviewer für {{sprache}}.\n\n## Aufgabe\nPrüfe den folgenden Code auf Fehler, Sicherheit und Lesbarkeit.\n\n## Code\n```\n{{code}}\n```\n",
  },
  en: {
    "seed.role.title": "Role",
    "seed.role.content": "You are an experienced {{role}}.\n",
    "seed.format.title": "Output format",
    "seed.format.content":
      "## Output format\nAnswer briefly and in a structured way, in Markdown.\n",
    "seed.review.title": "Code review",
    "seed.review.content":
      "You are an experienced reviewer for {{language}}.\n\n## Task\nReview the following code for bugs, security and readability.\n\n## Code\n```\n{{code}}\n```\n",
  },
  fr: {
    "seed.role.title": "Rôle",
    "seed.role.content": "Tu es un {{role}} expérimenté.\n",
    "seed.format.title": "Format de sortie",
    "seed.format.content":
      "## Format de sortie\nRéponds de façon brève et structurée, en Markdown.\n",
    "seed.review.title": "Revue de code",
    "seed.review.content":
      "Tu es un relecteur expérimenté en {{langage}}.\n\n## Tâche\nExamine le code suivant : erreurs, sécurité et lisibilité.\n\n## Code\n```\n{{code}}\n```\n",
  },
  es: {
    "seed.role.title": "Rol",
    "seed.role.content": "Eres un {{rol}} experimentado.\n",
    "seed.format.title": "Formato de salida",
    "seed.format.content":
      "## Formato de salida\nResponde de forma breve y estructurada, en Markdown.\n",
    "seed.review.title": "Revisión de código",
    "seed.review.content":
      "Eres un revisor experimentado de {{lenguaje}}.\n\n## Tarea\nRevisa el siguiente código en busca de errores, problemas de seguridad y de legibilidad.\n\n## Código\n```\n{{code}}\n```\n",
  },
  it: {
    "seed.role.title": "Ruolo",
    "seed.role.content": "Sei un {{ruolo}} esperto.\n",
    "seed.format.title": "Formato di output",
    "seed.format.content":
      "## Formato di output\nRispondi in modo breve e strutturato, in Markdown.\n",
    "seed.review.title": "Revisione del codice",
    "seed.review.content":
      "Sei un revisore esperto di {{linguaggio}}.\n\n## Compito\nControlla il codice seguente per errori, sicurezza e leggibilità.\n\n## Codice\n```\n{{code}}\n```\n",
  },
} satisfies AreaTable;
