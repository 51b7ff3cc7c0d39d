/** Names of chosen files, as the file dialogs give them (either slash). */

/** The part after the last "/" or "\\"; the whole path when it has neither. */
export function fileBaseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/** The base name without its extension: "Report.final.md" → "Report.final", ".profile" → "". */
export function fileStem(path: string): string {
  return fileBaseName(path).replace(/\.[^.]+$/, "");
}

export function isPromptFilePath(path: string): boolean {
  return path.toLowerCase().endsWith(".kvdoc");
}

export function isProjectFilePath(path: string): boolean {
  return path.toLowerCase().endsWith(".kvproj");
}

/** The path with `extension` appended when it ends in no extension of its own. */
export function withExtension(path: string, extension: string): string {
  return /\.[^./\\]+$/.test(path) ? path : `${path}.${extension}`;
}
