import type { AreaTable } from "../tables";

// Dictation's texts; the about box shows the speech model's attribution.
export default {
  de: {
    "sp.set.license":
      "Spracherkennung: Cohere Transcribe (Apache 2.0), Umwandlung von {converter}, Laufzeit {engine} und ggml (MIT).",
  },
  en: {
    "sp.set.license":
      "Speech recognition: Cohere Transcribe (Apache 2.0), converted by {converter}, runtime {engine} and ggml (MIT).",
  },
  fr: {
    "sp.set.license":
      "Reconnaissance vocale : Cohere Transcribe (Apache 2.0), conversion par {converter}, moteur {engine} et ggml (MIT).",
  },
  es: {
    "sp.set.license":
      "Reconocimiento de voz: Cohere Transcribe (Apache 2.0), conversión de {converter}, motor {engine} y ggml (MIT).",
  },
  it: {
    "sp.set.license":
      "Riconoscimento vocale: Cohere Transcribe (Apache 2.0), conversione di {converter}, runtime {engine} e ggml (MIT).",
  },
} satisfies AreaTable;
