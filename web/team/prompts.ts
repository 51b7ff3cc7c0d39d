/**
 * Prompts shared into team areas: the prompt file payload with a revision, written from a tab,
 * read and checked, compared with a tab, and taken over into tabs. References to blocks and
 * other tabs stay behind; only text, variables and recognised images travel.
 */
import { parsePromptFile } from "../files/promptFile";
import type { Anchor, DocStore, Tab } from "../store";
import { putContent, readAreaLists, type AreaItem, type PutResult, type TeamActor } from "./areas";
import type { AreaKey } from "./crypto";
import type { TeamView } from "./replay";

export const MAX_PROMPT_CHARS = 200_000;
const TAB_ID = /^[A-Za-z0-9_-]{8,62}$/;
const CONTROL_RUNS = /[\u0000-\u001F\u007F]+/g;
const MAX_TITLE = 200;
const MAX_REV = 99_999;

export interface ImageAnchor {
  id: string;
  from: number;
  to: number;
}

export interface TeamPrompt {
  id: string;
  title: string;
  content: string;
  vars: Record<string, string>;
  anchors: ImageAnchor[];
  images: Record<string, string>;
  rev: number;
  author: string;
}

/** What two prompts are compared by. */
export type PromptLike = Pick<TeamPrompt, "title" | "content" | "vars"> & {
  anchors: readonly Anchor[];
};

/** The anchors of recognised images (those without a link), as {id, from, to}. */
export function imageAnchors(anchors: readonly Anchor[]): ImageAnchor[] {
  return anchors.filter((a) => a.ref === undefined).map(({ id, from, to }) => ({ id, from, to }));
}

/** The title a tab shows: the untitled text while its title is automatic. */
export function tabDisplayTitle(tab: Pick<Tab, "title" | "autoTitle">, untitled: string): string {
  return tab.autoTitle ? untitled : tab.title;
}

/** The image anchors a shared prompt carries: those whose picture the tab has. */
export function sharedAnchors(
  anchors: readonly Anchor[],
  pictures: Record<string, string> | undefined,
): ImageAnchor[] {
  return imageAnchors(anchors).filter(
    (a) => pictures !== undefined && Object.hasOwn(pictures, a.id),
  );
}

const badTitle = (title: string) =>
  title.trim() === "" || title.includes("<") || title.includes(">") || title.length > MAX_TITLE;

/**
 * The prompt item text of a tab, under the team item's own id (the item id without "p-"), with
 * the tab's image anchors and their pictures only.
 */
export function teamPromptText(
  tab: Tab,
  pictures: Record<string, string> | undefined,
  itemId: string,
  rev: number,
  tr: (key: string) => string,
): string {
  const title = tabDisplayTitle(tab, tr("common.untitled"));
  if (badTitle(title)) throw new Error(tr("team.prompts.badTitle"));
  const anchors = sharedAnchors(tab.anchors, pictures);
  const images = Object.fromEntries(anchors.map((a) => [a.id, pictures![a.id]]));
  const text = JSON.stringify({
    format: "kavrin",
    version: 1,
    id: itemId.slice(2),
    title,
    content: tab.content,
    vars: tab.vars,
    anchors,
    images,
    rev,
  });
  if (text.length > MAX_PROMPT_CHARS) throw new Error(tr("team.prompts.tooBig"));
  return text;
}

/** The checked team prompt of an item, or null. */
export function parseTeamPrompt(item: AreaItem): TeamPrompt | null {
  if (item.text.length > MAX_PROMPT_CHARS || !item.id.startsWith("p-")) return null;
  try {
    const raw: unknown = JSON.parse(item.text);
    if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
    const fields = raw as Record<string, unknown>;
    const own = (key: string) => (Object.hasOwn(fields, key) ? fields[key] : undefined);
    const file = parsePromptFile(item.text);
    const id = own("id");
    if (typeof id !== "string" || !TAB_ID.test(id) || `p-${id}` !== item.id) return null;
    const rawTitle = own("title");
    if (typeof rawTitle !== "string") return null;
    const title = rawTitle.replace(CONTROL_RUNS, " ").trim();
    if (badTitle(title)) return null;
    const anchors = imageAnchors(file.anchors);
    const images = Object.fromEntries(
      anchors.filter((a) => Object.hasOwn(file.images, a.id)).map((a) => [a.id, file.images[a.id]]),
    );
    const rev = own("rev");
    return {
      id: item.id,
      title,
      content: file.content.replaceAll("\u0000", ""),
      vars: file.vars,
      anchors,
      images,
      rev:
        Number.isInteger(rev) && (rev as number) >= 1 && (rev as number) <= MAX_REV
          ? (rev as number)
          : 1,
      author: item.author,
    };
  } catch {
    return null;
  }
}

const sortedVars = (vars: Record<string, string>) =>
  JSON.stringify(Object.entries(vars).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));

export function samePrompt(a: PromptLike, b: PromptLike): boolean {
  return (
    a.title === b.title &&
    a.content === b.content &&
    sortedVars(a.vars) === sortedVars(b.vars) &&
    JSON.stringify(imageAnchors(a.anchors)) === JSON.stringify(imageAnchors(b.anchors))
  );
}

/** Per readable area, its prompts that open and check, by title. */
export function readTeamPrompts(
  view: TeamView,
  ring: readonly AreaKey[],
  myId: string,
): Promise<Record<string, TeamPrompt[]>> {
  return readAreaLists(view, ring, myId, parseTeamPrompt, (prompt) => prompt.title);
}

/** Shares a tab into the area under the item id; an unchanged prompt is not written again. */
export async function putTeamPrompt(
  actor: TeamActor,
  areaId: string,
  tab: Tab,
  pictures: Record<string, string> | undefined,
  itemId: string,
  existing: TeamPrompt | null,
  tr: (key: string) => string,
): Promise<PutResult> {
  const local = {
    ...tab,
    title: tabDisplayTitle(tab, tr("common.untitled")),
    anchors: sharedAnchors(tab.anchors, pictures),
  };
  if (existing && samePrompt(local, existing)) return "same";
  const text = teamPromptText(tab, pictures, itemId, existing ? existing.rev + 1 : 1, tr);
  await putContent(actor, areaId, itemId, text);
  return existing ? "updated" : "created";
}

/** A new active tab from the team prompt, with its pictures; its id. */
export function openPromptTab(docs: DocStore, prompt: TeamPrompt): string {
  return docs.getState().addTab(
    {
      title: prompt.title,
      content: prompt.content,
      vars: { ...prompt.vars },
      anchors: prompt.anchors,
    },
    prompt.images,
  );
}

/** The tab takes the team prompt's text, variables, anchors and pictures; its editor reloads. */
export function replacePromptTab(docs: DocStore, tabId: string, prompt: TeamPrompt): void {
  docs.getState().updateTab(tabId, {
    title: prompt.title,
    content: prompt.content,
    vars: { ...prompt.vars },
    anchors: prompt.anchors,
    autoTitle: undefined,
  });
  docs.setState((s) => ({
    images: { ...s.images, [tabId]: { ...prompt.images } },
    rev: { ...s.rev, [tabId]: (s.rev[tabId] ?? 0) + 1 },
  }));
}
