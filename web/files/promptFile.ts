/**
 * Prompt files (.kvdoc): one prompt document with its variable values, its linked ranges and
 * the pictures of its recognised images, as JSON. Team workspaces exchange the same payload.
 */
import { translate } from "../i18n/translate";
import type { Anchor, ImagesMap, Tab } from "../store";
import { isPromptFilePath } from "./paths";
import { isAppId, readAnchors, readImages, readText, readVars, writtenAnchors } from "./received";

/** One prompt document as files and team workspaces exchange it. */
export interface PromptPayload {
  id: string;
  title: string;
  content: string;
  vars: Record<string, string>;
  anchors: Anchor[];
  images: Record<string, string>;
}

export interface PromptFile extends Omit<PromptPayload, "id"> {
  format: "kavrin";
  version: number;
  id?: string;
}

/** The tab's payload: its anchors with a picture or a source, and those pictures. */
export function promptPayload(tab: Tab, images: ImagesMap): PromptPayload {
  const pictures = Object.hasOwn(images, tab.id) ? images[tab.id] : undefined;
  const written = writtenAnchors(tab.anchors, pictures);
  return {
    id: tab.id,
    title: tab.title,
    content: tab.content,
    vars: { ...tab.vars },
    anchors: written.anchors,
    images: written.images,
  };
}

/** The prompt file of a tab, its pictures taken from the images map. */
export function promptFileOf(tab: Tab, images: ImagesMap): PromptFile {
  return { format: "kavrin", version: 1, ...promptPayload(tab, images) };
}

/** What the export writes to `path`: the bare text unless the path names a prompt file. */
export function promptFileText(tab: Tab, path: string, images: ImagesMap): string {
  if (!isPromptFilePath(path)) return tab.content;
  return JSON.stringify(promptFileOf(tab, images), null, 2);
}

/** The prompt file in a text; fails with the JSON reader's error or the file texts. */
export function parsePromptFile(text: string): PromptFile {
  const value: unknown = JSON.parse(text);
  const file = typeof value === "object" && value !== null && !Array.isArray(value) ? value : null;
  const fields = file as Record<string, unknown> | null;
  if (!fields || fields.format !== "kavrin") throw new Error(translate("file.notKvdoc"));
  const version = fields.version;
  if (typeof version !== "number" || version > 1) throw new Error(translate("file.tooNew"));
  const images = readImages(fields.images);
  const content = readText(fields.content) ?? "";
  return {
    format: "kavrin",
    version,
    // Only an id of the form the application writes can name a tab.
    id: isAppId(fields.id) ? fields.id : undefined,
    title: readText(fields.title) ?? translate("common.untitled"),
    content,
    vars: readVars(fields.vars),
    anchors: readAnchors(fields.anchors, content, images),
    images,
  };
}
