/** The result text of a tab and what the panel, the menu and the shortcut do with it. */
import type { Translate } from "./texts";
import { fillVars } from "./vars";

/** How long the copy button says "copied". */
export const COPIED_MS = 1200;

export interface ResultSource {
  content: string;
  vars: Readonly<Record<string, string>>;
}

/** The prompt with every variable filled in, exactly as shown (no trimming). */
export function resultText(tab: ResultSource): string {
  return fillVars(tab.content, tab.vars);
}

export interface CopyDeps {
  writeClipboard(text: string): Promise<void>;
  setCopied(copied: boolean): void;
}

/** Copies the text; on success the copied flag shows for a while. A refusal shows nothing. */
export async function copyResult(text: string, deps: CopyDeps): Promise<void> {
  try {
    await deps.writeClipboard(text);
  } catch {
    // The clipboard refused: the button keeps its plain label, which is the whole answer.
    return;
  }
  deps.setCopied(true);
  setTimeout(() => deps.setCopied(false), COPIED_MS);
}

export interface ExportDeps {
  save(options: {
    defaultPath: string;
    filters: { name: string; extensions: string[] }[];
  }): Promise<string | null>;
  writeTextFile(path: string, text: string): Promise<void>;
  showError(message: string, error: unknown): Promise<void> | void;
  t: Translate;
}

/**
 * Saves the text under a chosen path, unchanged whatever its extension. `title` is the tab's
 * export title. A cancelled dialog does nothing; a failing dialog or write shows the error.
 */
export async function exportResult(text: string, title: string, deps: ExportDeps): Promise<void> {
  try {
    const path = await deps.save({
      defaultPath: `${title}.md`,
      filters: [
        { name: "Markdown", extensions: ["md"] },
        { name: "Text", extensions: ["txt"] },
      ],
    });
    if (!path) return;
    await deps.writeTextFile(path, text);
  } catch (error) {
    await deps.showError(deps.t("file.saveFailed"), error);
  }
}
