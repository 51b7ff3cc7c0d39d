/**
 * The dictation settings record, stored as JSON under kv.speech. A field with a value outside
 * its valid set reads as its default; an unreadable record reads as all defaults.
 */
import { pageStorage } from "../store/pageStorage";

export type DictationMode = "toggle" | "hold";
export type DictationMouse = 0 | 1 | 3 | 4;

export interface SpeechSettings {
  language: string;
  device: string;
  dir: string;
  mode: DictationMode;
  key: string;
  mouse: DictationMouse;
  sound: boolean;
}

export const SPEECH_SETTINGS_KEY = "kv.speech";
export const DEFAULT_DICTATION_KEY = "Ctrl+Alt+D";

export const dictationLanguages = [
  "en",
  "de",
  "fr",
  "it",
  "es",
  "pt",
  "el",
  "nl",
  "pl",
  "vi",
  "zh",
  "ar",
  "ja",
  "ko",
] as const;

/** Mouse-event button numbers that can start dictation; left (0) and right (2) stay free. */
export const dictationMouseButtons = [1, 3, 4] as const;
export const mouseButtonNames: Record<1 | 3 | 4, "mid" | "back" | "fwd"> = {
  1: "mid",
  3: "back",
  4: "fwd",
};

export const defaultSpeechSettings: Readonly<SpeechSettings> = {
  language: "",
  device: "",
  dir: "",
  mode: "toggle",
  key: DEFAULT_DICTATION_KEY,
  mouse: 0,
  sound: true,
};

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

export function loadSpeechSettings(storage: Storage | undefined = pageStorage()): SpeechSettings {
  try {
    const stored: unknown = JSON.parse(storage?.getItem(SPEECH_SETTINGS_KEY) ?? "{}");
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) {
      return { ...defaultSpeechSettings };
    }
    const record = stored as Record<string, unknown>;
    const text = (value: unknown) => (typeof value === "string" ? value : "");
    return {
      language: (dictationLanguages as readonly unknown[]).includes(record.language)
        ? (record.language as string)
        : "",
      device: text(record.device),
      dir: text(record.dir),
      mode: record.mode === "hold" ? "hold" : "toggle",
      key: typeof record.key === "string" ? record.key : DEFAULT_DICTATION_KEY,
      mouse: (dictationMouseButtons as readonly unknown[]).includes(record.mouse)
        ? (record.mouse as DictationMouse)
        : 0,
      sound: record.sound !== false,
    };
  } catch {
    return { ...defaultSpeechSettings };
  }
}

/** The seven fields in their fixed order. */
export function speechSettingsOf(state: SpeechSettings): SpeechSettings {
  const { language, device, dir, mode, key, mouse, sound } = state;
  return { language, device, dir, mode, key, mouse, sound };
}

/** Writes the record; a failing write is ignored (the settings then hold for this run only). */
export function saveSpeechSettings(
  settings: SpeechSettings,
  storage: Storage | undefined = pageStorage(),
): void {
  try {
    storage?.setItem(SPEECH_SETTINGS_KEY, JSON.stringify(speechSettingsOf(settings)));
  } catch {
    // Storage full or blocked: nothing else to do.
  }
}
