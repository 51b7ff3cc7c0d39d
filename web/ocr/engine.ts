/**
 * Text recognition with Tesseract in a worker, from the engine files embedded under /ocr/.
 * One worker serves the page; it is made on first use for the interface language's codes and
 * replaced when they change.
 */
import type { Lang } from "../i18n/tables";
import { currentLang } from "../i18n/translate";
import { tidyOcrText } from "./clean";

/** What the page needs of an engine worker. */
export interface EngineWorker {
  recognize(image: Blob): Promise<{ data: { text: string } }>;
  terminate(): Promise<unknown>;
}

export type CreateEngineWorker = (languages: string[]) => Promise<EngineWorker>;

const EXTRA: Partial<Record<Lang, string>> = { fr: "fra", es: "spa", it: "ita" };

/** English and German always, and the interface language's own when it is another one. */
export function ocrLanguages(lang: Lang): string[] {
  const extra = EXTRA[lang];
  return extra ? ["eng", "deu", extra] : ["eng", "deu"];
}

/** The engine's files, as absolute addresses: the worker resolves them from a blob URL. */
const onPage = (path: string) => new URL(path, globalThis.location?.href).href;

/** A Tesseract worker, LSTM only, with gzip-compressed trained data, all from /ocr/. */
export const createTesseractWorker: CreateEngineWorker = async (languages) => {
  const { createWorker, OEM } = await import("tesseract.js");
  return createWorker(languages, OEM.LSTM_ONLY, {
    workerPath: onPage("/ocr/worker.min.js"),
    corePath: onPage("/ocr"),
    langPath: onPage("/ocr"),
    gzip: true,
  });
};

interface Slot {
  key: string;
  worker: Promise<EngineWorker>;
  running: number;
  replaced: boolean;
}

export function createOcrEngine(
  create: CreateEngineWorker = createTesseractWorker,
  lang: () => Lang = currentLang,
) {
  let slot: Slot | null = null;

  // A replaced worker ends once made and once the recognitions still running on it are done:
  // the engine never answers jobs of a worker that was terminated under them.
  const retireIfIdle = (old: Slot) => {
    if (!old.replaced || old.running > 0) return;
    old.worker.then(
      (worker) => worker.terminate().catch(() => {}),
      () => {},
    );
  };

  /** The shared worker for the current language, possibly still being made. */
  function ocrWorker(): { slot: Slot; worker: Promise<EngineWorker> } {
    const languages = ocrLanguages(lang());
    const key = languages.join("+");
    if (slot && slot.key !== key) {
      slot.replaced = true;
      retireIfIdle(slot);
      slot = null;
    }
    if (!slot) {
      const made: Slot = { key, worker: create(languages), running: 0, replaced: false };
      // A failed creation is forgotten, so that the next image tries again.
      made.worker.catch(() => {
        if (slot === made) slot = null;
      });
      slot = made;
    }
    return { slot, worker: slot.worker };
  }

  /** The cleaned text of the picture, possibly empty; fails when the engine fails. */
  async function recognizeImage(image: Blob): Promise<string> {
    const { slot: used, worker } = ocrWorker();
    used.running++;
    try {
      const result = await (await worker).recognize(image);
      return tidyOcrText(result.data.text);
    } finally {
      used.running--;
      retireIfIdle(used);
    }
  }

  return { ocrWorker: () => ocrWorker().worker, recognizeImage };
}

const pageEngine = createOcrEngine();
export const ocrWorker = pageEngine.ocrWorker;
export const recognizeImage = pageEngine.recognizeImage;
