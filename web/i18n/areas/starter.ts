import type { AreaTable } from "../tables";

export default {
  de: {
    "starter.title": "Womit willst du anfangen?",
    "starter.intro":
      "Wähle ein Startpaket mit Bausteinen und zwei fertigen Prompts. Alles lässt sich später ändern oder löschen; diese Auswahl erscheint nur einmal.",
    "starter.dev": "Entwicklung",
    "starter.devHint": "Code-Review, Fehlersuche, Refactoring, Commit-Texte",
    "starter.marketing": "Marketing",
    "starter.marketingHint": "Beiträge, Betreffzeilen, Produkttexte, Anzeigen",
    "starter.support": "Support",
    "starter.supportHint": "Kundenantworten, Ticket-Zusammenfassungen, Rückfragen",
    "starter.empty": "Leer anfangen",
    "starter.emptyHint": "Keine Beispiele, alles selbst aufbauen",
  },
  en: {
    "starter.title": "What do you want to start with?",
    "starter.intro":
      "Pick a starter pack with blocks and two ready-made prompts. You can change or delete everything later; this choice appears only once.",
    "starter.dev": "Development",
    "starter.devHint": "Code review, debugging, refactoring, commit messages",
    "starter.marketing": "Marketing",
    "starter.marketingHint": "Posts, subject lines, product copy, ads",
    "starter.support": "Support",
    "starter.supportHint": "Customer replies, ticket summaries, follow-up questions",
    "starter.empty": "Start empty",
    "starter.emptyHint": "No examples, build everything yourself",
  },
  fr: {
    "starter.title": "Par quoi veux-tu commencer ?",
    "starter.intro":
      "Choisis un pack de départ avec des blocs et deux prompts prêts à l’emploi. Tout peut être modifié ou supprimé plus tard ; ce choix n’apparaît qu’une seule fois.",
    "starter.dev": "Développement",
    "starter.devHint": "Revue de code, débogage, refactorisation, messages de commit",
    "starter.marketing": "Marketing",
    "starter.marketingHint": "Publications, objets d’e-mail, textes produit, annonces",
    "starter.support": "Support",
    "starter.supportHint": "Réponses aux clients, résumés de tickets, questions de suivi",
    "starter.empty": "Commencer à vide",
    "starter.emptyHint": "Aucun exemple, tout construire soi-même",
  },
  es: {
    "starter.title": "¿Con qué quieres empezar?",
    "starter.intro":
      "Elige un paquete inicial con bloques y dos prompts listos para usar. Todo se puede cambiar o eliminar más tarde; esta elección aparece solo una vez.",
    "starter.dev": "Desarrollo",
    "starter.devHint": "Revisión de código, depuración, refactorización, mensajes de commit",
    "starter.marketing": "Marketing",
    "starter.marketingHint": "Publicaciones, asuntos de correo, textos de producto, anuncios",
    "starter.support": "Soporte",
    "starter.supportHint": "Respuestas a clientes, resúmenes de tickets, preguntas de seguimiento",
    "starter.empty": "Empezar vacío",
    "starter.emptyHint": "Sin ejemplos, constrúyelo todo tú mismo",
  },
  it: {
    "starter.title": "Da cosa vuoi iniziare?",
    "starter.intro":
      "Scegli un pacchetto iniziale con blocchi e due prompt pronti. Potrai modificare o eliminare tutto in seguito; questa scelta compare una sola volta.",
    "starter.dev": "Sviluppo",
    "starter.devHint": "Revisione del codice, debug, refactoring, messaggi di commit",
    "starter.marketing": "Marketing",
    "starter.marketingHint": "Post, oggetti delle e-mail, testi di prodotto, annunci",
    "starter.support": "Assistenza",
    "starter.supportHint": "Risposte ai clienti, riepiloghi dei ticket, domande di chiarimento",
    "starter.empty": "Inizia da zero",
    "starter.emptyHint": "Nessun esempio, costruisci tutto da solo",
  },
} satisfies AreaTable;
