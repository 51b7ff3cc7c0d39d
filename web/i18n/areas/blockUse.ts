import type { AreaTable } from "../tables";

export default {
  de: {
    "blockUse.title": "Baustein wird verwendet",
    "blockUse.textOne": "„{title}“ steckt in einem Prompt und kann nicht gelöscht werden.",
    "blockUse.textMany": "„{title}“ steckt in {n} Prompts und kann nicht gelöscht werden.",
    "blockUse.hint":
      "Löse dort zuerst die Verknüpfung (Verknüpfung lösen), dann lässt sich der Baustein löschen. Ein Klick öffnet den Prompt.",
  },
  en: {
    "blockUse.title": "Block is in use",
    "blockUse.textOne": "“{title}” is part of one prompt and cannot be deleted.",
    "blockUse.textMany": "“{title}” is part of {n} prompts and cannot be deleted.",
    "blockUse.hint":
      "First remove the link there (Unlink), then the block can be deleted. A click opens the prompt.",
  },
  fr: {
    "blockUse.title": "Bloc utilisé",
    "blockUse.textOne": "« {title} » fait partie d’un prompt et ne peut pas être supprimé.",
    "blockUse.textMany": "« {title} » fait partie de {n} prompts et ne peut pas être supprimé.",
    "blockUse.hint":
      "Supprime d’abord le lien à cet endroit (Dissocier), puis le bloc pourra être supprimé. Un clic ouvre le prompt.",
  },
  es: {
    "blockUse.title": "Bloque en uso",
    "blockUse.textOne": "«{title}» forma parte de un prompt y no se puede eliminar.",
    "blockUse.textMany": "«{title}» forma parte de {n} prompts y no se puede eliminar.",
    "blockUse.hint":
      "Primero quita allí el vínculo (Desvincular) y después podrás eliminar el bloque. Un clic abre el prompt.",
  },
  it: {
    "blockUse.title": "Blocco in uso",
    "blockUse.textOne": "«{title}» fa parte di un prompt e non può essere eliminato.",
    "blockUse.textMany": "«{title}» fa parte di {n} prompt e non può essere eliminato.",
    "blockUse.hint":
      "Prima rimuovi lì il collegamento (Scollega), poi il blocco si potrà eliminare. Un clic apre il prompt.",
  },
} satisfies AreaTable;
