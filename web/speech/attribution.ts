/** The speech model's attribution: who converted the model, and the engine that runs it. */
import type { Translate } from "../i18n/translate";

export const SPEECH_MODEL_CONVERTER = "handy-computer";
export const SPEECH_ENGINE = "transcribe.cpp";

export function speechLicenseText(t: Translate): string {
  return t("sp.set.license", { converter: SPEECH_MODEL_CONVERTER, engine: SPEECH_ENGINE });
}
