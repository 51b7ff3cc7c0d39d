/** What the file operations share: the proposed name, reading a picked file, the error box. */
import { bridge } from "../bridge/bridge";
import { translate } from "../i18n/translate";
import type { Tab } from "../store";

/** Files larger than this are not read into a prompt: the page would hold them whole. */
export const FILE_TEXT_LIMIT = 64 * 1024 * 1024;

/** The name a file export proposes for a tab. */
export function exportTitle(tab: Pick<Tab, "title" | "autoTitle">): string {
  return tab.autoTitle ? translate("common.untitled") : tab.title;
}

/** The error box of file operations: the message, a blank line and the error text. */
export async function showError(message: string, error: unknown): Promise<void> {
  const detail =
    error instanceof Error ? `Error: ${error.message}` : error == null ? "" : String(error);
  const text = detail === "" ? message : `${message}\n\n${detail}`;
  try {
    await bridge.message(text, { title: "Kavrin", kind: "error" });
  } catch {
    // No dialog available: nothing more to show.
  }
}

/** A whole picked file as text, refused when it is too large to be a prompt or project. */
export async function readPickedFile(path: string): Promise<string> {
  const text = await bridge.readTextFile(path);
  if (text.length > FILE_TEXT_LIMIT)
    throw new Error(translate("file.tooLarge", { max: FILE_TEXT_LIMIT / 1024 / 1024 }));
  return text;
}
