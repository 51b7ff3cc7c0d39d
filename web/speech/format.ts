/** Sizes and error texts of dictation, shared by the editor, the set-up dialog and the settings. */
import type { Translate } from "../i18n/translate";

/** Decimal units: "1,56 GB" (two decimals), "52 MB", "1 kB". */
export function formatBytes(bytes: number, lang = "de"): string {
  const format = (value: number, digits: number) =>
    value.toLocaleString(lang, { minimumFractionDigits: digits, maximumFractionDigits: digits });
  if (bytes >= 1e9) return `${format(bytes / 1e9, 2)} GB`;
  if (bytes >= 1e6) return `${format(bytes / 1e6, 0)} MB`;
  return `${format(bytes / 1e3, 0)} kB`;
}

export const speechErrorKinds = [
  "no_space",
  "download_failed",
  "bad_checksum",
  "bad_dir",
  "cancelled",
  "no_device",
  "mic_denied",
  "too_short",
  "no_speech",
  "engine",
  "not_installed",
  "busy",
  "recording",
  "cpu_unsupported",
] as const;

function field(error: unknown, name: "kind" | "message"): unknown {
  return typeof error === "object" && error !== null
    ? (error as Record<string, unknown>)[name]
    : undefined;
}

/** The translated text of a dictation error; an unknown kind or a plain text reads as an
 * engine failure with the error itself as the detail. */
export function speechErrorText(translate: Translate, lang: string, error: unknown): string {
  const given = field(error, "kind");
  const kind = (speechErrorKinds as readonly unknown[]).includes(given)
    ? (given as string)
    : "engine";
  const message = field(error, "message");
  const detail =
    typeof message === "string"
      ? message.trim()
      : typeof error === "string"
        ? error.trim()
        : error instanceof Error
          ? error.message.trim()
          : "";
  let need = "";
  if (kind === "no_space") {
    const number = Number(detail);
    need = formatBytes(detail !== "" && Number.isFinite(number) ? number : 0, lang);
  }
  return translate(`sp.err.${kind}`, { detail, need });
}
