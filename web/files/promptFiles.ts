/**
 * Saving a prompt to a file, opening prompt, Markdown and text files, and finding the source of
 * a link to a prompt that is not open. Every failure ends in one message box and leaves the
 * store as it was.
 */
import { anchorHooks, repointTabRefs } from "../anchors";
import { bridge } from "../bridge/bridge";
import { exportTitle, readPickedFile, showError } from "./fileAccess";
import { translate } from "../i18n/translate";
import { docStore, isOpenTab, type AnchorRef } from "../store";
import { importProjectFile } from "./projectFiles";
import {
  fileBaseName,
  fileStem,
  isProjectFilePath,
  isPromptFilePath,
  withExtension,
} from "./paths";
import { parsePromptFile, promptFileText } from "./promptFile";
import { isAppId } from "./received";

export async function exportPromptFile(): Promise<void> {
  const s = docStore.getState();
  const tab = s.tabs.find((t) => t.id === s.activeId);
  if (!tab) return;
  try {
    const chosen = await bridge.save({
      defaultPath: `${exportTitle(tab)}.kvdoc`,
      filters: [
        { name: translate("file.filterKvdoc"), extensions: ["kvdoc"] },
        { name: translate("file.filterRaw"), extensions: ["md", "txt"] },
      ],
    });
    if (!chosen) return;
    const path = withExtension(chosen, "kvdoc");
    // The tab as it is when the path was chosen.
    const now = docStore.getState();
    const current = now.tabs.find((t) => t.id === tab.id) ?? tab;
    await bridge.writeTextFile(path, promptFileText(current, path, now.images));
  } catch (error) {
    await showError(translate("file.saveFailed"), error);
  }
}

/** The tab that shows the file at `path`, opened from it when none does. */
export async function openPath(path: string, activate: boolean): Promise<string> {
  const before = docStore.getState();
  const shown = before.tabs.find((t) => isOpenTab(t) && t.path === path);
  if (shown) {
    if (activate) docStore.getState().setActive(shown.id);
    return shown.id;
  }
  const text = await readPickedFile(path);
  const active = before.tabs.find((t) => t.id === before.activeId);
  const replace =
    activate &&
    !!active &&
    active.path === undefined &&
    active.content === "" &&
    active.anchors.length === 0;

  let id: string;
  if (isPromptFilePath(path)) {
    const file = parsePromptFile(text);
    const taken = (candidate: string) => docStore.getState().tabs.some((t) => t.id === candidate);
    id = docStore.getState().addTab(
      {
        ...(file.id !== undefined && isAppId(file.id) && !taken(file.id) ? { id: file.id } : {}),
        title: fileStem(path),
        content: file.content,
        vars: file.vars,
        anchors: file.anchors,
        path,
      },
      file.images,
    );
  } else {
    id = docStore.getState().addTab({ title: fileStem(path), content: text, path });
  }
  if (replace) docStore.getState().closeTab(active.id);
  if (activate) docStore.getState().setActive(id);
  else docStore.getState().setActive(before.activeId);
  return id;
}

/** Whether a tab, open or closed, is the source a link names. */
export function hasSourceTab(ref: AnchorRef): boolean {
  const tabs = docStore.getState().tabs;
  return tabs.some(
    (t) => t.id === ref.srcId || (!!ref.srcPath && ref.srcPath !== "" && t.path === ref.srcPath),
  );
}

/** The sources of the tab's links to prompts that are not there, one per source id. */
function missingSources(tabId: string): AnchorRef[] {
  const tab = docStore.getState().tabs.find((t) => t.id === tabId);
  const missing = new Map<string, AnchorRef>();
  for (const anchor of tab?.anchors ?? []) {
    const ref = anchor.ref;
    if (ref?.kind !== "tab" || hasSourceTab(ref)) continue;
    // The first appearance keeps its place; the last anchor's reference is the one used.
    missing.set(ref.srcId, ref);
  }
  return [...missing.values()];
}

async function askToSearch(name: string, missing: AnchorRef[]): Promise<boolean> {
  const names = missing
    .map((ref) => `• ${ref.title} (${ref.srcPath ? ref.srcPath : "war nicht gespeichert"})`)
    .join("\n");
  try {
    return await bridge.ask(translate("file.missingAsk", { name, n: missing.length, names }), {
      title: translate("file.missingTitle"),
      kind: "warning",
      okLabel: translate("file.searchNow"),
      cancelLabel: translate("file.later"),
    });
  } catch {
    return false;
  }
}

/** The open command: prompt, Markdown, text and project files, one after another. */
export async function openFiles(): Promise<void> {
  let chosen: string | string[] | null;
  try {
    chosen = await bridge.open({
      multiple: true,
      filters: [
        { name: translate("file.filterOpen"), extensions: ["kvdoc", "kvproj", "md", "txt"] },
      ],
    });
  } catch (error) {
    await showError(translate("file.dialogFailed"), error);
    return;
  }
  if (!chosen) return;
  for (const path of Array.isArray(chosen) ? chosen : [chosen]) {
    if (isProjectFilePath(path)) {
      await importProjectFile(path);
      continue;
    }
    let tabId: string;
    try {
      tabId = await openPath(path, true);
    } catch (error) {
      await showError(translate("file.openFailed", { name: fileBaseName(path) }), error);
      continue;
    }
    const missing = missingSources(tabId);
    if (missing.length === 0) continue;
    if (!(await askToSearch(fileBaseName(path), missing))) continue;
    for (const ref of missing) await locateSource(tabId, ref);
  }
}

/**
 * Finds the prompt a link's source was and re-points the tab's links to it. A remembered path
 * is opened only when the file access allows it (the host refuses paths nobody picked).
 */
export async function locateSource(tabId: string, ref: AnchorRef): Promise<boolean> {
  let found: string | null = null;
  if (ref.srcPath) {
    try {
      found = await openPath(ref.srcPath, false);
    } catch {
      // The remembered file is gone or not reachable: the dialog follows.
    }
  }
  if (found === null) {
    let chosen: string | string[] | null;
    try {
      chosen = await bridge.open({
        multiple: false,
        defaultPath: ref.srcPath,
        title: translate("file.locateTitle", { title: ref.title }),
        filters: [{ name: "Prompts", extensions: ["kvdoc", "md", "txt"] }],
      });
      if (!chosen || (Array.isArray(chosen) && chosen.length !== 1)) return false;
      found = await openPath(Array.isArray(chosen) ? chosen[0] : chosen, false);
    } catch (error) {
      await showError(translate("file.sourceFailed"), error);
      return false;
    }
  }
  const tab = docStore.getState().tabs.find((t) => t.id === found);
  repointTabRefs(tabId, ref.srcId, found, tab?.path);
  return true;
}

// The linked-range badge's "Locate source…" searches through this module once it has loaded.
anchorHooks.locate = locateSource;
