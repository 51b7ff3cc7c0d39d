// The shipped starter packs: complete in every language, every variable of a text declared,
// the given titles as they stand, and origins that identify each item.
import { describe, expect, it } from "vitest";
import { listVars } from "../editor/vars";
import { LANGS, type Lang } from "../i18n/tables";
import { createDocStore } from "../store";
import { PACK_IDS, type PackId } from "./pack";
import { originsOf, slugify, starterContent, starterOrigins, starterPack } from "./starter";

// The variables of each text in order of first use: the 12 items, then the 2 example prompts.
const v = (...names: string[]) => names;
const DECLARED: Record<PackId, Record<Lang, string[][]>> = {
  dev: {
    de: [
      v("sprache"),
      v("projekt", "technik", "einschraenkungen"),
      v(),
      v(),
      v(),
      v("fehlermeldung", "erwartet", "tatsaechlich"),
      v(),
      v("testframework"),
      v("sprache", "code"),
      v("sprache", "fehlermeldung", "code"),
      v("sprache", "code"),
      v("aenderung"),
      v("sprache", "code"),
      v("sprache", "fehlermeldung"),
    ],
    en: [
      v("language"),
      v("project", "stack", "constraints"),
      v(),
      v(),
      v(),
      v("error", "expected", "actual"),
      v(),
      v("test_framework"),
      v("language", "code"),
      v("language", "error", "code"),
      v("language", "code"),
      v("change"),
      v("language", "code"),
      v("language", "error"),
    ],
    fr: [
      v("langage"),
      v("projet", "technologies", "contraintes"),
      v(),
      v(),
      v(),
      v("erreur", "attendu", "obtenu"),
      v(),
      v("framework_de_test"),
      v("langage", "code"),
      v("langage", "erreur", "code"),
      v("langage", "code"),
      v("modification"),
      v("langage", "code"),
      v("langage", "erreur"),
    ],
    es: [
      v("lenguaje"),
      v("proyecto", "tecnologias", "restricciones"),
      v(),
      v(),
      v(),
      v("error", "esperado", "obtenido"),
      v(),
      v("framework_de_pruebas"),
      v("lenguaje", "codigo"),
      v("lenguaje", "error", "codigo"),
      v("lenguaje", "codigo"),
      v("cambio"),
      v("lenguaje", "codigo"),
      v("lenguaje", "error"),
    ],
    it: [
      v("linguaggio"),
      v("progetto", "tecnologie", "vincoli"),
      v(),
      v(),
      v(),
      v("errore", "atteso", "effettivo"),
      v(),
      v("framework_di_test"),
      v("linguaggio", "codice"),
      v("linguaggio", "errore", "codice"),
      v("linguaggio", "codice"),
      v("modifica"),
      v("linguaggio", "codice"),
      v("linguaggio", "errore"),
    ],
  },
  marketing: {
    de: [
      v("branche"),
      v("zielgruppe", "problem", "vorwissen"),
      v("ton", "anrede"),
      v("fakten"),
      v(),
      v("handlung"),
      v("laenge"),
      v(),
      v("thema", "ziel"),
      v("inhalt", "zielgruppe"),
      v("produkt", "zielgruppe"),
      v("kanal", "angebot", "zielgruppe"),
      v("thema", "zielgruppe"),
      v("inhalt"),
    ],
    en: [
      v("industry"),
      v("audience", "problem", "background"),
      v("tone"),
      v("facts"),
      v(),
      v("action"),
      v("length"),
      v(),
      v("topic", "goal"),
      v("content", "audience"),
      v("product", "audience"),
      v("channel", "offer", "audience"),
      v("topic", "audience"),
      v("content"),
    ],
    fr: [
      v("secteur"),
      v("public_cible", "probleme", "connaissances"),
      v("ton", "forme_d_adresse"),
      v("faits"),
      v(),
      v("action"),
      v("longueur"),
      v(),
      v("sujet", "objectif"),
      v("contenu", "public_cible"),
      v("produit", "public_cible"),
      v("canal", "offre", "public_cible"),
      v("sujet", "public_cible"),
      v("contenu"),
    ],
    es: [
      v("sector"),
      v("publico", "problema", "conocimientos"),
      v("tono", "trato"),
      v("datos"),
      v(),
      v("accion"),
      v("extension"),
      v(),
      v("tema", "objetivo"),
      v("contenido", "publico"),
      v("producto", "publico"),
      v("canal", "oferta", "publico"),
      v("tema", "publico"),
      v("contenido"),
    ],
    it: [
      v("settore"),
      v("pubblico", "problema", "conoscenze"),
      v("tono", "registro"),
      v("fatti"),
      v(),
      v("azione"),
      v("lunghezza"),
      v(),
      v("tema", "obiettivo"),
      v("contenuto", "pubblico"),
      v("prodotto", "pubblico"),
      v("canale", "offerta", "pubblico"),
      v("tema", "pubblico"),
      v("contenuto"),
    ],
  },
  support: {
    de: [
      v("firma"),
      v(),
      v(),
      v("wissen", "eskalation"),
      v("nachricht"),
      v(),
      v("saetze"),
      v(),
      v("firma", "nachricht", "wissen"),
      v("verlauf"),
      v("nachricht"),
      v("verlauf"),
      v("firma", "nachricht", "wissen"),
      v("verlauf"),
    ],
    en: [
      v("company"),
      v(),
      v(),
      v("knowledge", "escalation"),
      v("message"),
      v(),
      v("sentences"),
      v(),
      v("company", "message", "knowledge"),
      v("history"),
      v("message"),
      v("history"),
      v("company", "message", "knowledge"),
      v("history"),
    ],
    fr: [
      v("entreprise"),
      v(),
      v(),
      v("connaissances", "escalade"),
      v("message"),
      v(),
      v("phrases"),
      v(),
      v("entreprise", "message", "connaissances"),
      v("historique"),
      v("message"),
      v("historique"),
      v("entreprise", "message", "connaissances"),
      v("historique"),
    ],
    es: [
      v("empresa"),
      v(),
      v(),
      v("conocimientos", "escalado"),
      v("mensaje"),
      v(),
      v("frases"),
      v(),
      v("empresa", "mensaje", "conocimientos"),
      v("historial"),
      v("mensaje"),
      v("historial"),
      v("empresa", "mensaje", "conocimientos"),
      v("historial"),
    ],
    it: [
      v("azienda"),
      v(),
      v(),
      v("conoscenze", "escalation"),
      v("messaggio"),
      v(),
      v("frasi"),
      v(),
      v("azienda", "messaggio", "conoscenze"),
      v("cronologia"),
      v("messaggio"),
      v("cronologia"),
      v("azienda", "messaggio", "conoscenze"),
      v("cronologia"),
    ],
  },
};

// The titles given for German and English, items then example prompts.
const TITLES: Record<PackId, Partial<Record<Lang, string[]>>> = {
  dev: {
    de: [
      "Rolle: Senior-Entwickler",
      "Kontext: Projekt",
      "Nur den Diff",
      "Ausgabe: Schritte + Code",
      "Keine Annahmen raten",
      "Fehlermeldung einfügen",
      "Sicherheit prüfen",
      "Tests verlangen",
      "Code-Review",
      "Fehler finden",
      "Refactoring",
      "Commit-Nachricht",
      "Beispiel: Code-Review",
      "Beispiel: Fehler analysieren",
    ],
    en: [
      "Role: senior developer",
      "Context: project",
      "Diff only",
      "Output: steps + code",
      "Don't guess",
      "Paste an error",
      "Check security",
      "Require tests",
      "Code review",
      "Find the bug",
      "Refactoring",
      "Commit message",
      "Example: code review",
      "Example: analyze an error",
    ],
  },
  marketing: {
    de: [
      "Rolle: Texter",
      "Zielgruppe",
      "Tonalität",
      "Marke und Fakten",
      "Drei Varianten",
      "Aufruf zum Handeln",
      "Länge begrenzen",
      "Überarbeiten statt neu",
      "LinkedIn-Beitrag",
      "Newsletter-Betreff",
      "Produktbeschreibung",
      "Anzeigentext",
      "Beispiel: LinkedIn-Beitrag",
      "Beispiel: Newsletter-Betreff",
    ],
    en: [
      "Role: copywriter",
      "Audience",
      "Tone",
      "Brand and facts",
      "Three variants",
      "Call to action",
      "Limit the length",
      "Edit, don't rewrite",
      "LinkedIn post",
      "Newsletter subject",
      "Product description",
      "Ad copy",
      "Example: LinkedIn post",
      "Example: newsletter subject",
    ],
  },
  support: {
    de: [
      "Rolle: Support-Mitarbeiter",
      "Tonalität: freundlich",
      "Nichts versprechen",
      "Wissensbasis",
      "Anliegen des Kunden",
      "Gereizten Kunden beruhigen",
      "Kurz halten",
      "Schritt-für-Schritt-Anleitung",
      "Antwort auf Kundenmail",
      "Ticket zusammenfassen",
      "Rückfragen an den Kunden",
      "Wissensartikel aus Ticket",
      "Beispiel: Antwort auf Kundenmail",
      "Beispiel: Ticket zusammenfassen",
    ],
    en: [
      "Role: support agent",
      "Tone: friendly",
      "Promise nothing",
      "Knowledge base",
      "Customer's message",
      "Calm an angry customer",
      "Keep it short",
      "Step-by-step guide",
      "Reply to a customer email",
      "Summarize a ticket",
      "Follow-up questions",
      "Help article from a ticket",
      "Example: reply to a customer email",
      "Example: summarize a ticket",
    ],
  },
};

const FOLDERS: Record<PackId, Record<Lang, string>> = {
  dev: {
    de: "Entwicklung",
    en: "Development",
    fr: "Développement",
    es: "Desarrollo",
    it: "Sviluppo",
  },
  marketing: {
    de: "Marketing",
    en: "Marketing",
    fr: "Marketing",
    es: "Marketing",
    it: "Marketing",
  },
  support: { de: "Support", en: "Support", fr: "Support", es: "Soporte", it: "Supporto" },
};

const every = PACK_IDS.flatMap((packId) => LANGS.map((lang) => [packId, lang] as const));
const textsOf = (packId: PackId, lang: Lang) => {
  const pack = starterPack(packId, lang);
  return [...pack.blocks, ...pack.prompts];
};

describe.each(every)("pack %s in %s", (packId, lang) => {
  const pack = starterPack(packId, lang);

  it("has its folder, 8 blocks then 4 templates, and 2 example prompts", () => {
    expect(pack.folder).toBe(FOLDERS[packId][lang]);
    expect(pack.blocks.map((item) => item.kind)).toEqual([
      ...Array<string>(8).fill("snippet"),
      ...Array<string>(4).fill("template"),
    ]);
    expect(pack.prompts).toHaveLength(2);
  });

  it("every text is Markdown ending with a line break", () => {
    for (const item of textsOf(packId, lang)) {
      expect(item.title.trim(), item.title).toBe(item.title);
      expect(item.title.length).toBeGreaterThan(0);
      expect(item.content.endsWith("\n"), item.title).toBe(true);
      expect(item.content.trim().length, item.title).toBeGreaterThan(20);
      expect(item.content, item.title).not.toMatch(/\r|\n\n\n|[ \t]\n/);
      // Fenced blocks are closed.
      expect((item.content.match(/^```/gm) ?? []).length % 2, item.title).toBe(0);
    }
    // Templates and example prompts open with a role and have sections.
    for (const item of [...pack.blocks.slice(8), ...pack.prompts]) {
      expect(item.content, item.title).toMatch(/^[^#\n].*\n\n## /);
    }
  });

  it("uses exactly the declared variables, lower-case words joined by _", () => {
    const used = textsOf(packId, lang).map((item) => listVars(item.content));
    expect(used).toEqual(DECLARED[packId][lang]);
    for (const name of used.flat()) expect(name).toMatch(/^[a-z0-9]+(_[a-z0-9]+)*$/);
    // The example prompts reuse the names of the pack's items, so one value serves all.
    const itemNames = new Set(used.slice(0, 12).flat());
    for (const name of used.slice(12).flat()) expect(itemNames).toContain(name);
  });

  it("has the given titles where they are given, and distinct origins", () => {
    const given = TITLES[packId][lang];
    if (given) expect(textsOf(packId, lang).map((item) => item.title)).toEqual(given);
    const origins = starterOrigins(packId, lang);
    expect(new Set(origins).size).toBe(12);
    for (const origin of origins) {
      expect(origin.startsWith(`kv-${packId}-${lang}-`)).toBe(true);
      expect(origin).toMatch(/^[a-z0-9-]{8,64}$/);
    }
    // No two items rely on the "-2" rule.
    expect(origins.some((origin) => origin.endsWith("-2"))).toBe(false);
  });

  if (packId === "support") {
    it("the first example prompt is the reply template's text", () => {
      expect(pack.prompts[0].content).toBe(pack.blocks[8].content);
    });
  }
});

describe("slugify", () => {
  it.each([
    ["Rolle: Senior-Entwickler", "rolle-senior-entwickler"],
    ["Don't guess", "don-t-guess"],
    ["Schritt-für-Schritt-Anleitung", "schritt-fuer-schritt-anleitung"],
    ["Überarbeiten statt neu", "ueberarbeiten-statt-neu"],
    ["Appel à l’action", "appel-a-l-action"],
    ["Tonalität", "tonalitaet"],
    ["Straße", "strasse"],
    ["Rôle : développeur senior", "role-developpeur-senior"],
    ["Diseño ñ", "diseno-n"],
    ["  ¿Qué?  ", "que"],
    ["—!?", "baustein"],
    ["", "baustein"],
  ])("%j → %s", (title, slug) => expect(slugify(title)).toBe(slug));

  it("titles that give the same slug get -2, and again -2", () => {
    expect(originsOf("dev", "de", ["A b", "a-b", "A: B", "c"])).toEqual([
      "kv-dev-de-a-b",
      "kv-dev-de-a-b-2",
      "kv-dev-de-a-b-2-2",
      "kv-dev-de-c",
    ]);
  });

  it("gives the origins named for the shipped packs", () => {
    expect(starterOrigins("dev", "de")[0]).toBe("kv-dev-de-rolle-senior-entwickler");
    expect(starterOrigins("dev", "en")[4]).toBe("kv-dev-en-don-t-guess");
    expect(starterOrigins("dev", "fr")[0]).toBe("kv-dev-fr-role-developpeur-senior");
  });
});

describe("applying a pack", () => {
  it("English marketing: a folder of 12 items, the two examples after the kept tabs", async () => {
    const store = createDocStore({
      init: async () => {},
      starterPack: (packId) => starterContent(packId, "en"),
    });
    store.setState({
      tabs: [
        { id: "t1", title: "Notes", content: "kept", vars: {}, anchors: [], open: true },
        { id: "t2", title: "Untitled", content: "  ", vars: {}, anchors: [], open: true },
      ],
      activeId: "t2",
      ready: true,
      starter: true,
    });
    await store.getState().applyStarter("marketing");
    const s = store.getState();
    expect(s.libFolders.map((f) => f.name)).toEqual(["Marketing"]);
    expect(s.library).toHaveLength(12);
    expect(s.library.map((i) => i.kind).join()).toBe(
      "snippet,snippet,snippet,snippet,snippet,snippet,snippet,snippet,template,template,template,template",
    );
    for (const item of s.library) {
      expect(item).toMatchObject({ version: 1, folderId: s.libFolders[0].id });
      expect(item.origin).toMatch(/^kv-marketing-en-/);
    }
    expect(s.tabs.map((t) => t.title)).toEqual([
      "Notes",
      "Example: LinkedIn post",
      "Example: newsletter subject",
    ]);
    expect(s.activeId).toBe(s.tabs[1].id);
    expect(s.starter).toBe(false);
  });

  it("an unknown pack id gives nothing", () => {
    expect(starterContent("legal", "de")).toBeNull();
  });
});
