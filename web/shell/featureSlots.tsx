/**
 * The places where features of later work plug into the main window. Each export here is a
 * stand-in that does nothing (or shows nothing) until its feature replaces it, then the
 * feature's own export, re-exported; the main view
 * calls and mounts them exactly where the finished features belong, so filling one in needs
 * no change elsewhere in the shell.
 */
import type { EditorView } from "@codemirror/view";
import { AiSettingsPanel } from "../ai/AiSettingsPanel";
import { QuickSettingsPanel } from "../quick/QuickSettingsPanel";
import { quickStore } from "../quick/quickStore";
import { currentLang, translate } from "../i18n/translate";
import { viewForTab } from "../editor/liveEditors";
import { overlapsAnchor as overlapsLinkedRange } from "../anchors/field";
import {
  installDictation,
  toggleDictation as toggleSpeech,
  type DictationDeps,
} from "../speech/dictation";
import { MicButton } from "../speech/MicButton";
import { SpeechSettingsTab } from "../speech/SpeechSettingsTab";
import { speechStore } from "../speech/speechStore";
import { docStore } from "../store";
import { toast } from "./toast";
import { TeamDialog as TeamDialogView } from "../team/TeamDialog";
import { teamStore } from "../team/teamStore";
import { ProjectTreeArea as ProjectTreeView } from "../tree/ProjectTreeArea";
import { BlockEditDialog as BlockEditView } from "../library/BlockEditDialog";
import { applyToBlockUses } from "../anchors/operations";
import { saveBlockEdit } from "../library/blockEdit";
import { LibraryPanel as LibraryPanelView } from "../library/LibraryPanel";
import type { LibraryItem } from "../store";

// ---- services started by the main view --------------------------------------------------------

/** Quick access: configures the shortcut and tray (`quickStore.apply`). Runs at start and after
 * every change of the resolved language. */
export function quickApply(): void {
  void quickStore.getState().apply();
}

/** Quick access: whether the background mode is on (closing hides the window then). */
export function quickBackground(): boolean {
  return quickStore.getState().background;
}

/** Quick access: the main window has painted its documents, so the quick page reads its own. */
export { markMainShown } from "../quick/mainShown";

/** Sync: `startSync`, called once after the documents have loaded. */
export { startSync } from "../sync/syncStore";

/** Team workspace: `teamStore.init`, called once after the documents have loaded. */
export function teamInit(): void {
  void teamStore().getState().init();
}

/** Updates: `startUpdateChecks`, called once after the documents have loaded, and the version
 * of a known update (`latest` of the update store) for the menu. */
export { startUpdateChecks, useUpdateLatest } from "../settings/updates";

// ---- actions of the menu, keys and child views -------------------------------------------------

/** Prompt files: `openFiles` (menu "Import…", Ctrl+O) and `exportPromptFile` (menu "Export
 * prompt…", Ctrl+Shift+S). */
export { exportPromptFile, openFiles } from "../files/promptFiles";

/** Library: `useLibraryItem` (insert a block at the cursor, open a template as a new tab). */
export { useLibraryItem } from "../library/useLibraryItem";

/** Linked ranges: the picture overlay's opener (`setImageZoomHandler`). */
export { setImageZoomHandler } from "../anchors/display";

/** Linked ranges and format keys: the tab's own editor extensions. */
export { tabExtensions } from "../editor/tabExtensions";

/** Linked ranges: whether [from, to) overlaps a linked range of the editor (`overlapsAnchor`). */
export { overlapsAnchor } from "../anchors/field";

/** Text recognition: pasted or dropped images (`insertImageWithOcr`), with the busy signal. */
export { insertImages } from "../ocr/insert";

/** AI assistant: `openAiDialog` for the editor (toolbar, context menu). */
export { openAiDialog } from "../ai/dialog";

/** AI assistant: the editor toolbar's AI group and the context menu's item `ctx.ai`. */
export { AiContextMenuItem, AiToolbarGroup } from "../ai/AiButtons";

/** AI assistant: the AI dialog, shown while the editor's AI action holds a request. */
export { AiDialogHost } from "../ai/AiDialogHost";

/** Dictation's view of the main window: the active tab's editor and the page's notices. */
function dictationDeps(): DictationDeps {
  return {
    store: speechStore,
    view: () => viewForTab(docStore.getState().activeId),
    overlapsAnchor: overlapsLinkedRange,
    toast: (message) => toast(message, "error"),
    translate,
    lang: currentLang,
  };
}

/** Dictation: `toggleDictation` (toolbar, dictation key). */
export function toggleDictation(): void {
  void toggleSpeech(dictationDeps());
}

/** Dictation: installs the key and mouse-button listeners and the abort on a tab change;
 * returns their remover. */
export function installDictationControls(): () => void {
  return installDictation(window, dictationDeps, (run) =>
    docStore.subscribe((next, prev) => {
      if (next.activeId !== prev.activeId) run();
    }),
  );
}

/**
 * Dictation: the editor toolbar's group `speech` at its right end, with the button `data-act`
 * mic calling `toggleDictation`; disabled in the phase idle while the selection lies inside a
 * linked range.
 */
export function DictationToolbarGroup(props: { editor: EditorView | null; insideLinked: boolean }) {
  return (
    <MicButton store={speechStore} insideLinked={props.insideLinked} toggle={toggleDictation} />
  );
}

// ---- views of later work -------------------------------------------------------------------

export interface SidePanelProps {
  activeProject: string | null;
  editor: () => EditorView | null;
  useItem(item: LibraryItem): void;
  editItem(item: LibraryItem): void;
}

/** Library panel with its folders (sidebar, mode blocks). */
export function LibraryPanel(props: SidePanelProps) {
  return (
    <LibraryPanelView
      activeProjectId={props.activeProject}
      onUse={props.useItem}
      onEdit={props.editItem}
    />
  );
}

/** Project tree with its top bar and the loose prompts (sidebar, mode tree). */
export function ProjectTreeArea(_props: SidePanelProps) {
  return <ProjectTreeView />;
}

/** Editor toolbar (formatting, library, tab references; the AI and dictation places) above the editor. */
export { EditorToolbar } from "../editor/Toolbar";

/** Editor context menu, opened by a right click on a non-blank selection. */
export { EditorContextMenu } from "../editor/EditorContextMenu";

/** Dialogs mounted by the main view; each shows nothing until its feature is built. */
export { BlockUseDialog as BlockInUseDialog } from "../library/BlockUseDialog";
export { SettingsDialog } from "../settings/SettingsDialog";
export { SpeechSetupDialog as DictationSetupDialog } from "../speech/SpeechSetupDialog";
export function TeamDialog(props: { close(): void }) {
  return <TeamDialogView onClose={props.close} />;
}
export { AboutDialog } from "../settings/AboutDialog";
export { StarterDialog } from "../starter/StarterDialog";
export function BlockEditDialog(props: { item: LibraryItem; close(): void }) {
  return (
    <BlockEditView
      item={props.item}
      onSave={(title, text) => {
        saveBlockEdit(props.item, title, text);
        props.close();
      }}
      onClose={props.close}
      applyToUses={(tabId, blockId, mode) => void applyToBlockUses(tabId, blockId, mode)}
    />
  );
}

// ---- tabs of the settings dialog that other areas fill in ---------------------------------------
// Each is a view without properties that reads and saves its own settings; the settings dialog
// shows it as the whole content of its tab.

/** AI assistant: the "ai" tab (`aiSettingsPanel`). A declaration, as the quick tab's is. */
export function aiSettingsPanel() {
  return <AiSettingsPanel />;
}

/** Dictation: the "speech" tab (`speechSettingsPanel`). A declaration, like the quick tab. */
export function speechSettingsPanel() {
  return <SpeechSettingsTab />;
}

/** Quick access: the "quick" tab. A declaration, not a re-export: the settings dialog reads it
 * while this module is still loading. */
export function quickSettingsPanel() {
  return <QuickSettingsPanel />;
}

/** Sync: the "sync" tab (`syncSettingsPanel`). */
export { SyncSettingsPanel as syncSettingsPanel } from "../sync/SyncSettingsPanel";

// ---- file helpers of the prompt files ---------------------------------------------------------

/** The name a file export proposes for a tab, and the error box of file operations. */
export { exportTitle, showError } from "../files/fileAccess";
