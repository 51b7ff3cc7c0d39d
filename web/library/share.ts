/**
 * The share menu's three ways out of the library: the share text on the clipboard, with or
 * without its import code, and the share text with its code in a share file. Each answers the
 * note the panel shows; none throws.
 */
import { bridge } from "../bridge/bridge";
import { translate } from "../i18n/translate";
import type { LibraryItem } from "../store";
import { shareableBlockCode, ShareCodeError, toSharePayload } from "./shareCode";
import { SHARE_EXTENSION, shareFileName, shareText, withShareExtension } from "./shareText";

/** Longest code that still travels well in a chat message. */
export const CHAT_CODE_MAX = 6_000;

export interface ShareNote {
  message: string;
  error: boolean;
}

export interface ShareDeps {
  writeClipboard(text: string): Promise<void>;
  save(options: {
    defaultPath: string;
    filters: { name: string; extensions: string[] }[];
  }): Promise<string | null>;
  writeTextFile(path: string, text: string): Promise<void>;
}

export const defaultShareDeps: ShareDeps = {
  writeClipboard: (text) => navigator.clipboard.writeText(text),
  save: (options) => bridge.save(options),
  writeTextFile: (path, text) => bridge.writeTextFile(path, text),
};

const ok = (key: string): ShareNote => ({ message: translate(key), error: false });
const failed = (key: string): ShareNote => ({ message: translate(key), error: true });

/** A code no reader could import is named as such, not as a failure of the clipboard or disk. */
function refusal(error: unknown, otherwise: string): ShareNote {
  if (error instanceof ShareCodeError)
    return failed(error.reason === "size" ? "share.tooBig" : "share.unreadable");
  console.error("sharing failed", error);
  return failed(otherwise);
}

export async function copyShareText(
  item: LibraryItem,
  deps: ShareDeps = defaultShareDeps,
): Promise<ShareNote> {
  try {
    await deps.writeClipboard(shareText(toSharePayload(item)));
    return ok("share.copied");
  } catch (error) {
    return refusal(error, "share.copyFailed");
  }
}

export async function copyShareTextWithCode(
  item: LibraryItem,
  deps: ShareDeps = defaultShareDeps,
): Promise<ShareNote> {
  try {
    const payload = toSharePayload(item);
    const code = await shareableBlockCode(payload);
    if (code.length > CHAT_CODE_MAX) return failed("share.tooLong");
    await deps.writeClipboard(shareText(payload, code));
    return ok("share.copiedCode");
  } catch (error) {
    return refusal(error, "share.copyFailed");
  }
}

/** Null when the user cancelled the save dialog: that ends quietly. */
export async function saveShareFile(
  item: LibraryItem,
  deps: ShareDeps = defaultShareDeps,
): Promise<ShareNote | null> {
  try {
    const payload = toSharePayload(item);
    const code = await shareableBlockCode(payload);
    const path = await deps.save({
      defaultPath: shareFileName(item.title),
      filters: [{ name: translate("share.fileFilter"), extensions: [SHARE_EXTENSION] }],
    });
    if (path === null) return null;
    await deps.writeTextFile(withShareExtension(path), shareText(payload, code));
    return ok("share.saved");
  } catch (error) {
    return refusal(error, "share.saveFailed");
  }
}
