/**
 * The main view: sidebar, editor area under the tab strip, and the variables and result panel.
 * It owns no documents (they live in the document store); it keeps view state, the three layout
 * flags, and the order in which the page starts its services.
 */
import type { EditorView } from "@codemirror/view";
import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import { useShallow } from "zustand/react/shallow";
import { onCloseRequested, onQuitRequested } from "../bridge/bridge";
import { isLiveView } from "../editor/liveEditors";
import { PromptEditor } from "../editor/PromptEditor";
import { ResultPanel } from "../editor/ResultPanel";
import { editorSchemeFor } from "../editor/schemes";
import { editorSettingsStore } from "../editor/settings";
import { applySchemeAttribute, installWheelZoom } from "../editor/zoom";
import { langStore } from "../i18n/langStore";
import { useTranslate } from "../i18n/translate";
import {
  docStore,
  flushSaves,
  isOpenTab,
  onSaveFailed,
  onSaveRecovered,
  projectOf,
  useDocs,
  useTabHeads,
  type LibraryItem,
} from "../store";
import { createShellActions } from "./actions";
import { AppMenu } from "./AppMenu";
import { offerToAutomation } from "./automation";
import { writeLayoutFlags, type SideMode } from "./layoutFlags";
import { PromptDialog } from "./promptText";
import { createEditorActions } from "./editorActions";
import { createShellStore, type ContextMenuRequest, type ShellStore } from "./shellStore";
import { installShortcuts } from "./shortcuts";
import { Sidebar } from "./Sidebar";
import * as slots from "./featureSlots";
import { installCloseHandling, startServices } from "./startup";
import { TabStrip } from "./TabStrip";
import { themeStore } from "./themeStore";
import { Toasts } from "./toast";
import "../styles/shell.css";

export function App() {
  const [view] = useState<ShellStore>(() => createShellStore());
  const editorRef = useRef<EditorView | null>(null);
  const editor = useRef(() => (isLiveView(editorRef.current) ? editorRef.current : null)).current;
  const actions = useMemo(
    () =>
      createShellActions({
        docs: docStore,
        editorSettings: editorSettingsStore,
        view,
        flush: flushSaves,
        editor,
      }),
    [view, editor],
  );

  // The start, in its fixed order.
  useEffect(() => {
    writeLayoutFlags(view.getState());
    const showTree = () => {
      view.getState().setSideMode("tree");
      view.getState().setSideOpen(true);
    };
    window.addEventListener("kv:show-tree", showTree);
    const stopServices = startServices({
      quickApply: slots.quickApply,
      loadDocs: () => docStore.getState().init(),
      startSync: slots.startSync,
      teamInit: slots.teamInit,
      startUpdateChecks: slots.startUpdateChecks,
      onLangChange: (callback) =>
        langStore.subscribe((next, prev) => {
          if (next.lang !== prev.lang) callback();
        }),
    });
    // A failed save stays on screen until a save succeeds again.
    const stopFailed = onSaveFailed(() =>
      view.getState().set({ saveFailed: true, savedNote: false }),
    );
    const stopRecovered = onSaveRecovered(() => view.getState().set({ saveFailed: false }));
    const stopClose = installCloseHandling({
      flush: flushSaves,
      background: slots.quickBackground,
      onCloseRequested,
      onQuitRequested,
      target: window,
    });
    slots.setImageZoomHandler((picture) => view.getState().set({ picture }));
    offerToAutomation(editor);
    const stopWheel = installWheelZoom(window, editorSettingsStore);
    const stopKeys = installShortcuts(window, actions);
    const stopDictation = slots.installDictationControls();
    return () => {
      window.removeEventListener("kv:show-tree", showTree);
      stopServices();
      stopFailed();
      stopRecovered();
      stopClose();
      slots.setImageZoomHandler(null);
      stopWheel();
      stopKeys();
      stopDictation();
      actions.dispose();
    };
  }, [view, actions, editor]);

  // Stable, so that the sidebar is not redrawn by each keystroke's new tab text.
  const side = useMemo(
    () => ({
      setMode: (mode: SideMode) => view.getState().setSideMode(mode),
      showProjects: () => {
        view.getState().setSideMode("tree");
        view.getState().setSideOpen(true);
      },
      useItem: (item: LibraryItem) => slots.useLibraryItem(item, editor()),
      editItem: (item: LibraryItem) => view.getState().set({ editing: item }),
    }),
    [view, editor],
  );

  const t = useTranslate();
  const lang = useStore(langStore, (s) => s.lang);
  const theme = useStore(themeStore, (s) => s.theme);
  const settings = useStore(editorSettingsStore);
  const { schemeDark, schemeLight } = settings;
  const [schemeKey, scheme] = useMemo(
    () => editorSchemeFor(theme, { schemeDark, schemeLight }),
    [theme, schemeDark, schemeLight],
  );
  useEffect(() => applySchemeAttribute(schemeKey), [schemeKey]);

  // Everything but the tick, which only the toolbar follows.
  const shell = useStore(
    view,
    useShallow(({ tick: _tick, ...rest }) => rest),
  );
  const ready = useDocs((s) => s.ready);
  const tabs = useTabHeads();
  const nodes = useDocs((s) => s.nodes);
  const library = useDocs((s) => s.library);
  const activeId = useDocs((s) => s.activeId);
  const starter = useDocs((s) => s.starter);
  const update = slots.useUpdateLatest();
  const rev = useDocs((s) => s.rev[s.activeId] ?? 0);
  const openTabs = useMemo(() => tabs.filter(isOpenTab), [tabs]);
  const active = useDocs((s) => s.tabs.find((tab) => tab.id === s.activeId && isOpenTab(tab)));
  // Stable, so that the tab strip is not redrawn by each keystroke.
  const strip = useMemo(
    () => ({
      setActive: (id: string) => docStore.getState().setActive(id),
      rename: (id: string, title: string) => docStore.getState().updateTab(id, { title }),
      closeTab: (id: string) => docStore.getState().closeTab(id),
    }),
    [],
  );
  const menu = useMemo(
    () => (
      <AppMenu
        update={update}
        actions={{
          ...actions,
          openSettings: () => view.getState().set({ settingsOpen: true }),
          openTeam: () => view.getState().set({ teamOpen: true }),
          openAbout: () => view.getState().set({ aboutOpen: true }),
        }}
      />
    ),
    [update, actions, view],
  );

  const shown = ready && active !== undefined;
  useEffect(() => {
    if (!shown) return;
    // After the frame that shows the documents has gone out.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(() => slots.markMainShown())));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [shown]);

  if (!ready || !active) {
    return (
      <div className="loading" data-view="main">
        {t("common.loading")}
      </div>
    );
  }

  const activeProject = active.nodeId ? projectOf(nodes, active.nodeId) : null;
  const className =
    "app" + (shell.sideOpen ? "" : " side-closed") + (shell.panelOpen ? "" : " panel-closed");

  return (
    <div className={className} data-view="main">
      <PromptDialog />
      <Toasts />
      <slots.BlockInUseDialog />
      <slots.AiDialogHost openSettings={() => view.getState().set({ settingsOpen: true })} />
      {shell.settingsOpen && (
        <slots.SettingsDialog close={() => view.getState().set({ settingsOpen: false })} />
      )}
      <slots.DictationSetupDialog />
      {shell.teamOpen && (
        <slots.TeamDialog close={() => view.getState().set({ teamOpen: false })} />
      )}
      {shell.aboutOpen && (
        <slots.AboutDialog close={() => view.getState().set({ aboutOpen: false })} />
      )}
      {starter && <slots.StarterDialog />}
      {shell.editing && (
        <slots.BlockEditDialog
          item={shell.editing}
          close={() => view.getState().set({ editing: null })}
        />
      )}
      {shell.picture !== null && (
        <PictureOverlay src={shell.picture} close={() => view.getState().set({ picture: null })} />
      )}
      <Sidebar
        open={shell.sideOpen}
        mode={shell.sideMode}
        library={library}
        activeProject={activeProject}
        editor={editor}
        setMode={side.setMode}
        showProjects={side.showProjects}
        useItem={side.useItem}
        editItem={side.editItem}
      />
      <main className="main">
        <TabStrip
          tabs={openTabs}
          nodes={nodes}
          activeId={activeId}
          sideOpen={shell.sideOpen}
          panelOpen={shell.panelOpen}
          savedNote={shell.savedNote}
          saveFailed={shell.saveFailed}
          setActive={strip.setActive}
          rename={strip.rename}
          closeTab={strip.closeTab}
          addTab={actions.addTab}
          toggleSidebar={actions.toggleSidebar}
          togglePanel={actions.togglePanel}
          menu={menu}
        />
        <Toolbar view={view} editor={editor} tabId={active.id} />
        <div className="editor">
          <PromptEditor
            tabId={active.id}
            content={active.content}
            rev={rev}
            settings={settings}
            scheme={scheme}
            placeholder={t("editor.placeholder")}
            onChange={(id, content) => docStore.getState().updateTab(id, { content })}
            onView={(created) => {
              editorRef.current = created;
            }}
            onTick={() => view.getState().set({ tick: view.getState().tick + 1 })}
            tabExtensions={() => slots.tabExtensions(active)}
            onContextMenu={(x, y, target) =>
              view.getState().set({ contextMenu: { x, y, view: target } })
            }
            onImages={(files, target) =>
              slots.insertImages(files, target, active.id, (delta) =>
                view.getState().set({ ocrBusy: view.getState().ocrBusy + delta }),
              )
            }
          />
        </div>
        {shell.contextMenu && (
          <ContextMenu view={view} request={shell.contextMenu} editor={editor} tabId={active.id} />
        )}
      </main>
      <ResultPanel
        tab={active}
        lang={lang}
        t={t}
        open={shell.panelOpen}
        busy={shell.ocrBusy}
        copied={shell.copied}
        onSetVar={(tabId, name, value) => docStore.getState().setVar(tabId, name, value)}
        onCopy={() => void actions.copyResult()}
        onExport={() => void actions.exportResult()}
        onOpen={actions.togglePanel}
      />
    </div>
  );
}

/** The editor toolbar, redrawn on each tick of the editor. */
function Toolbar(props: { view: ShellStore; editor: () => EditorView | null; tabId: string }) {
  const t = useTranslate();
  const tick = useStore(props.view, (s) => s.tick);
  const tabs = useTabHeads();
  const nodes = useDocs((s) => s.nodes);
  const actions = useMemo(
    () => createEditorActions(props.tabId, props.editor),
    [props.tabId, props.editor],
  );
  const promptBlank = useDocs(
    (s) => !/\S/.test(s.tabs.find((tab) => tab.id === props.tabId)?.content ?? ""),
  );
  return (
    <slots.EditorToolbar
      editor={props.editor}
      tick={tick}
      promptBlank={promptBlank}
      activeId={props.tabId}
      tabs={tabs}
      nodes={nodes}
      actions={actions}
      t={t}
      ai={(editor) => <slots.AiToolbarGroup editor={editor} />}
      dictation={(editor, insideLinked) => (
        <slots.DictationToolbarGroup editor={editor} insideLinked={insideLinked} />
      )}
    />
  );
}

/** The editor context menu, following the editor's selection on each tick. */
function ContextMenu(props: {
  view: ShellStore;
  request: ContextMenuRequest;
  editor: () => EditorView | null;
  tabId: string;
}) {
  const t = useTranslate();
  const tick = useStore(props.view, (s) => s.tick);
  const actions = useMemo(
    () => createEditorActions(props.tabId, props.editor),
    [props.tabId, props.editor],
  );
  const close = useMemo(() => () => props.view.getState().set({ contextMenu: null }), [props.view]);
  return (
    <slots.EditorContextMenu
      request={props.request}
      tick={tick}
      close={close}
      saveSelection={actions.saveSelection}
      defineVariable={actions.defineVariable}
      t={t}
      ai={(editor, closeMenu) => <slots.AiContextMenuItem editor={editor} close={closeMenu} />}
    />
  );
}

function PictureOverlay({ src, close }: { src: string; close(): void }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => box.current?.focus(), []);
  return (
    <div
      ref={box}
      className="overlay zoom"
      tabIndex={-1}
      onClick={close}
      onKeyDown={(event) => {
        if (event.key === "Escape") close();
      }}
    >
      <img src={src} alt="Original" />
    </div>
  );
}
