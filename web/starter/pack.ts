/** The shape of a starter pack and small helpers to write its texts line by line. */
import type { LibraryItem } from "../store";

export const PACK_IDS = ["dev", "marketing", "support"] as const;
export type PackId = (typeof PACK_IDS)[number];

export interface StarterItem {
  kind: LibraryItem["kind"];
  title: string;
  content: string;
}

export interface StarterPrompt {
  title: string;
  content: string;
}

/** One pack in one language: its folder, 8 blocks then 4 templates, and 2 example prompts. */
export interface StarterPack {
  folder: string;
  blocks: StarterItem[];
  prompts: StarterPrompt[];
}

/** Markdown from its lines, ending with a line break. */
export function md(...lines: string[]): string {
  return lines.join("\n") + "\n";
}

export function block(title: string, ...lines: string[]): StarterItem {
  return { kind: "snippet", title, content: md(...lines) };
}

export function template(title: string, ...lines: string[]): StarterItem {
  return { kind: "template", title, content: md(...lines) };
}

export function prompt(title: string, ...lines: string[]): StarterPrompt {
  return { title, content: md(...lines) };
}

/** A fenced code block holding lines, with an optional info string. */
export function fenced(info: string, ...lines: string[]): string {
  return ["```" + info, ...lines, "```"].join("\n");
}
