/**
 * The sidebar's library: blocks and templates in folders, found by title, limited to projects,
 * sorted by dragging, and the way to share, edit, delete and import them. It keeps only view
 * state; every change goes through the document store's actions.
 */
import {
  closestCenter,
  DndContext,
  PointerSensor,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { memo, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { useTranslate } from "../i18n/translate";
import { promptText } from "../shell/promptText";
import { toast } from "../shell/toast";
import { Icon } from "../styles/Icon";
import { docStore, tabsUsingBlock, useDocs, type LibFolder, type LibraryItem } from "../store";
import { showBlockUse } from "./BlockUseDialog";
import { ImportDialog } from "./ImportDialog";
import { ENTRY_HEIGHT, useListWindow } from "./listWindow";
import { libraryView, rowDrop, usedIdsSelector, type ScopeMode } from "./libraryView";
import { ShareMenu } from "./ShareMenu";
import { BLOCK_PREFIX } from "./shareCode";
import { useDismiss } from "../editor/useDismiss";
import "../styles/library.css";

export interface LibraryPanelProps {
  activeProjectId: string | null;
  onUse(item: LibraryItem): void;
  onEdit(item: LibraryItem): void;
}

type OpenMenu = { kind: "organize" | "share"; id: string } | null;

const FOLDER_DROP = "f:";
const NO_FOLDER = "none";

export interface Project {
  id: string;
  name: string;
}

async function newFolder(label: string, initial: string): Promise<string | null> {
  const name = await promptText(label, initial);
  return name ? docStore.getState().addLibFolder(name) : null;
}

export function LibraryPanel(props: LibraryPanelProps) {
  const t = useTranslate();
  const library = useDocs((s) => s.library);
  const folders = useDocs((s) => s.libFolders);
  const nodes = useDocs((s) => s.nodes);
  const selectUsed = useMemo(usedIdsSelector, []);
  const used = useDocs((s) => selectUsed(s.tabs));
  const [search, setSearch] = useState("");
  const [mode, setMode] = useState<ScopeMode>("here");
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [importText, setImportText] = useState<string | null>(null);

  const projects = useMemo<Project[]>(
    () => nodes.filter((n) => n.kind === "project").map((n) => ({ id: n.id, name: n.name })),
    [nodes],
  );
  const view = useMemo(
    () =>
      libraryView({
        library,
        folders,
        activeProjectId: props.activeProjectId,
        mode,
        search,
        menuItemId: menu?.id ?? null,
      }),
    [library, folders, props.activeProjectId, mode, search, menu],
  );

  const listRef = useRef<HTMLDivElement>(null);
  const shown = useListWindow(listRef, view.entries.length);
  // The sortable list is the rows drawn: rows out of sight take no part in a drag's shifting.
  const drawn = useMemo(
    () => view.entries.slice(shown.first, shown.end),
    [view, shown.first, shown.end],
  );
  const drawnRowIds = useMemo(
    () => drawn.flatMap((entry) => (entry.kind === "row" ? [entry.item.id] : [])),
    [drawn],
  );

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || over.id === active.id) return;
    const dragged = String(active.id);
    const target = String(over.id);
    const store = docStore.getState();
    if (target.startsWith(FOLDER_DROP)) {
      const folder = target.slice(FOLDER_DROP.length);
      store.moveLib(dragged, folder === NO_FOLDER ? null : folder);
      return;
    }
    const place = rowDrop(store.library, dragged, target);
    if (place) store.moveLib(dragged, place.folderId, place.beforeId);
  };

  // Stable, so that a row is redrawn only when its own inputs change.
  const rowActions = useMemo(
    () => ({
      toggleMenu: (kind: "organize" | "share", id: string) =>
        setMenu((open) => (open?.kind === kind && open.id === id ? null : { kind, id })),
      closeMenu: () => setMenu(null),
      remove: (item: LibraryItem) => {
        // Closed tabs count too: deleting the block would break their links.
        const users = tabsUsingBlock(docStore.getState().tabs, item.id);
        if (users.length > 0) {
          showBlockUse(
            item.title,
            users.map((tab) => tab.id),
          );
          return;
        }
        docStore.getState().removeLib(item.id);
      },
    }),
    [],
  );

  return (
    <div
      className="lib-panel"
      data-panel="library"
      onPaste={(event) => {
        // A paste inside the open import dialog goes to its text area as usual.
        if (importText !== null) return;
        const text = event.clipboardData.getData("text/plain");
        if (!text.includes(BLOCK_PREFIX)) return;
        event.preventDefault();
        setImportText(text);
      }}
    >
      <div className="lib-top">
        <input
          type="search"
          className="lib-search"
          value={search}
          placeholder={t("side.search")}
          aria-label={t("side.search")}
          spellCheck={false}
          onChange={(event) => setSearch(event.target.value)}
        />
        <button
          type="button"
          className="icon"
          data-lib="newFolder"
          title={t("lib.newFolder")}
          aria-label={t("lib.newFolder")}
          onClick={() => void newFolder(t("lib.folderName"), t("lib.folderDefault"))}
        >
          <Icon>
            <path d="M1.5 3.5h4l1.5 1.5h7.5v8.5h-13zM8 7v4M6 9h4" />
          </Icon>
        </button>
        <button
          type="button"
          className="icon"
          data-lib="import"
          title={t("import.button")}
          aria-label={t("import.button")}
          onClick={() => setImportText("")}
        >
          <Icon>
            <path d="M8 1.5v8M4.8 6.5 8 9.7l3.2-3.2M2 11v3h12v-3" />
          </Icon>
        </button>
      </div>
      {projects.length > 0 && (
        <div className="seg lib-scope" role="group" aria-label={t("lib.scopeFilter")}>
          {(["here", "all"] as const).map((m) => (
            <button
              key={m}
              type="button"
              className={mode === m ? "on" : undefined}
              aria-pressed={mode === m}
              data-scope={m}
              onClick={() => setMode(m)}
            >
              {t(m === "here" ? "lib.showHere" : "lib.showAll")}
            </button>
          ))}
        </div>
      )}
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <SortableContext items={drawnRowIds} strategy={verticalListSortingStrategy}>
          <div
            ref={listRef}
            className="lib-list"
            style={{ height: view.entries.length * ENTRY_HEIGHT }}
          >
            <div className="lib-window" style={{ top: shown.first * ENTRY_HEIGHT }}>
              {drawn.map((entry) => {
                if (entry.kind === "folder")
                  return (
                    <FolderHeader
                      key={`f:${entry.folder.id}`}
                      folder={entry.folder}
                      count={entry.count}
                      open={entry.open}
                    />
                  );
                if (entry.kind === "ungrouped")
                  return <UngroupedHeader key="f:none" count={entry.count} />;
                const item = entry.item;
                return (
                  <Row
                    key={item.id}
                    item={item}
                    inFolder={entry.inFolder}
                    unused={!used.has(item.id)}
                    menu={menu?.id === item.id ? menu.kind : null}
                    folders={folders}
                    projects={projects}
                    onUse={props.onUse}
                    onEdit={props.onEdit}
                    onRemove={rowActions.remove}
                    toggleMenu={rowActions.toggleMenu}
                    closeMenu={rowActions.closeMenu}
                  />
                );
              })}
            </div>
          </div>
        </SortableContext>
      </DndContext>
      {view.noMatch && <div className="muted lib-empty">{t("lib.noMatch")}</div>}
      {importText !== null && (
        <ImportDialog
          text={importText}
          onClose={() => setImportText(null)}
          onDone={(message) => {
            setImportText(null);
            toast(message, "ok");
          }}
        />
      )}
    </div>
  );
}

function FolderIcon() {
  return (
    <Icon>
      <path d="M1.5 3.5h4l1.5 1.5h7.5v8.5h-13z" />
    </Icon>
  );
}

function FolderHeader({
  folder,
  count,
  open,
}: {
  folder: LibFolder;
  count: number;
  open: boolean;
}) {
  const t = useTranslate();
  const { setNodeRef, isOver } = useDroppable({ id: FOLDER_DROP + folder.id });
  const toggle = () => docStore.getState().toggleLibFolder(folder.id);
  return (
    <div
      ref={setNodeRef}
      className={"lib-folder" + (isOver ? " over" : "")}
      data-folder={folder.id}
    >
      <button
        type="button"
        className="icon lib-caret"
        aria-label={t(open ? "tree.collapse" : "tree.expand")}
        title={t(open ? "tree.collapse" : "tree.expand")}
        aria-expanded={open}
        onClick={toggle}
      >
        {open ? "▾" : "▸"}
      </button>
      <FolderIcon />
      <span className="lib-folder-name" onClick={toggle}>
        {folder.name}
      </span>
      <span className="lib-count">{count}</span>
      <span className="lib-folder-actions">
        <RowAction
          act="rename"
          label={t("tree.rename")}
          onClick={async () => {
            const name = await promptText(t("lib.renameFolder"), folder.name);
            if (name) docStore.getState().renameLibFolder(folder.id, name);
          }}
        >
          ✎
        </RowAction>
        <RowAction
          act="delete"
          label={t("lib.deleteFolder")}
          onClick={() => docStore.getState().deleteLibFolder(folder.id)}
        >
          ×
        </RowAction>
      </span>
    </div>
  );
}

function UngroupedHeader({ count }: { count: number }) {
  const t = useTranslate();
  const { setNodeRef, isOver } = useDroppable({ id: FOLDER_DROP + NO_FOLDER });
  return (
    <div
      ref={setNodeRef}
      className={"lib-folder ungrouped" + (isOver ? " over" : "")}
      data-folder="none"
    >
      <span className="lib-folder-name">{t("lib.ungrouped")}</span>
      <span className="lib-count">{count}</span>
    </div>
  );
}

interface RowProps {
  item: LibraryItem;
  inFolder: boolean;
  unused: boolean;
  menu: "organize" | "share" | null;
  folders: readonly LibFolder[];
  projects: readonly Project[];
  onUse(item: LibraryItem): void;
  onEdit(item: LibraryItem): void;
  onRemove(item: LibraryItem): void;
  toggleMenu(kind: "organize" | "share", id: string): void;
  closeMenu(): void;
}

/** Redrawn only when its own item, state or menu changes, not by a keystroke in the search. */
const Row = memo(function Row(props: RowProps) {
  const t = useTranslate();
  const { item } = props;
  const sortable = useSortable({ id: item.id });
  const organizeButton = useRef<HTMLButtonElement>(null);
  const shareButton = useRef<HTMLButtonElement>(null);
  const template = item.kind === "template";
  const scopeNames = (item.projectIds ?? [])
    .map((id) => props.projects.find((p) => p.id === id)?.name)
    .filter((name): name is string => name !== undefined)
    .join(", ");
  const className =
    "lib-row" +
    (props.inFolder ? " in-folder" : "") +
    (props.menu ? " menu-open" : "") +
    (props.unused ? " unused" : "") +
    (sortable.isDragging ? " dragging" : "");
  return (
    <div
      ref={sortable.setNodeRef}
      className={className}
      data-item={item.id}
      style={{
        transform: CSS.Translate.toString(sortable.transform),
        transition: sortable.transition,
      }}
    >
      <span
        className="grip"
        title={t("side.dragSort")}
        {...sortable.attributes}
        {...sortable.listeners}
      >
        ⋮⋮
      </span>
      <button
        type="button"
        className="lib-main"
        title={t(template ? "side.openTemplate" : "side.insertBlock")}
        onClick={() => props.onUse(item)}
      >
        <span className={`badge ${item.kind}`}>{template ? "T" : "B"}</span>
        <span className="lib-title">{item.title}</span>
        {scopeNames !== "" && (
          <span className="lib-scope-names muted" title={t("lib.scopeTip", { names: scopeNames })}>
            {scopeNames}
          </span>
        )}
      </button>
      <span className="lib-actions">
        <RowAction
          act="organize"
          label={t("lib.organize")}
          button={organizeButton}
          expanded={props.menu === "organize"}
          onClick={() => props.toggleMenu("organize", item.id)}
        >
          <Icon>
            <path d="M1.5 3.5h4l1.5 1.5h7.5v8.5h-13zM5.5 9.5h5M8.5 7.5l2 2-2 2" />
          </Icon>
        </RowAction>
        <RowAction
          act="share"
          label={t("share.menu")}
          button={shareButton}
          expanded={props.menu === "share"}
          onClick={() => props.toggleMenu("share", item.id)}
        >
          <Icon>
            <path d="M11.5 2.5a2 2 0 1 1 0 4 2 2 0 0 1 0-4zM4.5 6a2 2 0 1 1 0 4 2 2 0 0 1 0-4zM11.5 9.5a2 2 0 1 1 0 4 2 2 0 0 1 0-4zM6.3 7.1l3.4-1.7M6.3 8.9l3.4 1.7" />
          </Icon>
        </RowAction>
        <RowAction act="edit" label={t("side.edit")} onClick={() => props.onEdit(item)}>
          ✎
        </RowAction>
        <RowAction act="delete" label={t("common.delete")} onClick={() => props.onRemove(item)}>
          ×
        </RowAction>
      </span>
      {props.menu === "organize" && (
        <OrganizeMenu
          item={item}
          folders={props.folders}
          projects={props.projects}
          button={organizeButton}
          close={props.closeMenu}
        />
      )}
      {props.menu === "share" && (
        <RowMenu button={shareButton} close={props.closeMenu}>
          <ShareMenu
            item={item}
            close={props.closeMenu}
            note={(message, error) => toast(message, error ? "error" : "ok")}
          />
        </RowMenu>
      )}
    </div>
  );
});

/** One of a row's icon buttons; the menu buttons also say whether their menu is open. */
function RowAction(props: {
  act: string;
  label: string;
  onClick(): void;
  button?: RefObject<HTMLButtonElement | null>;
  expanded?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      ref={props.button}
      type="button"
      className="icon"
      data-act={props.act}
      title={props.label}
      aria-label={props.label}
      aria-expanded={props.expanded}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

/**
 * A row's drop-down: Escape or a press outside closes it; a press on its own button counts as
 * inside, so that button's click closes it and does not open it again.
 */
function RowMenu(props: {
  button: RefObject<HTMLButtonElement | null>;
  close(): void;
  className?: string;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  useDismiss(
    true,
    (target) => !!box.current?.contains(target) || !!props.button.current?.contains(target),
    props.close,
  );
  return (
    <div ref={box} className={"menu right " + (props.className ?? "")} role="menu">
      {props.children}
    </div>
  );
}

function OrganizeMenu(props: {
  item: LibraryItem;
  folders: readonly LibFolder[];
  projects: readonly Project[];
  button: RefObject<HTMLButtonElement | null>;
  close(): void;
}) {
  const t = useTranslate();
  const { item, close } = props;
  const limits = item.projectIds ?? [];
  const move = (folderId: string | null) => {
    docStore.getState().moveLib(item.id, folderId);
    close();
  };
  const mark = (on: boolean) => <span className="lib-mark">{on ? "✓" : ""}</span>;
  return (
    <RowMenu button={props.button} close={close} className="org-menu">
      <div className="menu-title">{t("lib.folderHead")}</div>
      <button
        type="button"
        role="menuitemradio"
        aria-checked={!item.folderId}
        onClick={() => move(null)}
      >
        {mark(!item.folderId)}
        {t("lib.noFolder")}
      </button>
      {props.folders.map((folder) => (
        <button
          key={folder.id}
          type="button"
          role="menuitemradio"
          aria-checked={item.folderId === folder.id}
          data-folder={folder.id}
          onClick={() => move(folder.id)}
        >
          {mark(item.folderId === folder.id)}
          {folder.name}
        </button>
      ))}
      <button
        type="button"
        role="menuitem"
        data-act="newFolder"
        onClick={async () => {
          close();
          const folderId = await newFolder(t("lib.folderName"), t("lib.folderDefault"));
          if (folderId) docStore.getState().moveLib(item.id, folderId);
        }}
      >
        {mark(false)}
        {t("lib.newFolderItem")}
      </button>
      {props.projects.length > 0 && (
        <>
          <div className="sep" />
          <div className="menu-title">{t("lib.scopeHead")}</div>
          <button
            type="button"
            role="menuitemradio"
            aria-checked={limits.length === 0}
            data-scope="everywhere"
            onClick={() => docStore.getState().setLibProjects(item.id, [])}
          >
            {mark(limits.length === 0)}
            {t("lib.everywhere")}
          </button>
          {props.projects.map((project) => {
            const on = limits.includes(project.id);
            return (
              <button
                key={project.id}
                type="button"
                role="menuitemcheckbox"
                aria-checked={on}
                data-project={project.id}
                onClick={() =>
                  docStore
                    .getState()
                    .setLibProjects(
                      item.id,
                      on ? limits.filter((id) => id !== project.id) : [...limits, project.id],
                    )
                }
              >
                {mark(on)}
                {project.name}
              </button>
            );
          })}
        </>
      )}
    </RowMenu>
  );
}
