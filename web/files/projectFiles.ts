/**
 * Exporting a project of the tree to a project file and importing one as a new project. The
 * store changes once, after the whole file has been read and checked.
 */
import { bridge } from "../bridge/bridge";
import { translate } from "../i18n/translate";
import { docStore, newId } from "../store";
import { withExtension } from "./paths";
import {
  exportProjectData,
  parseProjectFile,
  ProjectFileFailure,
  remapProject,
} from "./projectFile";
import { readPickedFile, showError } from "./fileAccess";

const projectFilter = () => [{ name: translate("file.filterProject"), extensions: ["kvproj"] }];

export async function exportProject(projectId: string): Promise<void> {
  let text: string;
  let name: string;
  try {
    const file = exportProjectData(docStore.getState(), projectId);
    text = JSON.stringify(file, null, 2);
    name = file.name;
  } catch (error) {
    await showError(translate("file.exportFailed"), error);
    return;
  }
  try {
    const chosen = await bridge.save({ defaultPath: `${name}.kvproj`, filters: projectFilter() });
    if (!chosen) return;
    await bridge.writeTextFile(withExtension(chosen, "kvproj"), text);
  } catch (error) {
    await showError(translate("file.exportFailed"), error);
  }
}

const FAILURE_TEXTS = {
  "not-project": "file.notProject",
  "too-new": "file.tooNew",
  broken: "file.projectBroken",
} as const;

/** Reads, checks and adds the file's project, then shows the tree; reports its own failures. */
export async function importProjectFile(path: string): Promise<void> {
  try {
    const file = parseProjectFile(await readPickedFile(path));
    docStore.getState().importProject(remapProject(file, newId));
  } catch (error) {
    const reason =
      error instanceof ProjectFileFailure
        ? translate(FAILURE_TEXTS[error.code])
        : error instanceof Error
          ? error.message
          : String(error);
    await showError(`${translate("file.importFailed")}\n\n${reason}`, null);
    return;
  }
  window.dispatchEvent(new Event("kv:show-tree"));
}

export async function importProjectDialog(): Promise<void> {
  let chosen: string | string[] | null;
  try {
    chosen = await bridge.open({ multiple: false, filters: projectFilter() });
  } catch (error) {
    await showError(translate("file.dialogFailed"), error);
    return;
  }
  if (!chosen || (Array.isArray(chosen) && chosen.length !== 1)) return;
  await importProjectFile(Array.isArray(chosen) ? chosen[0] : chosen);
}
