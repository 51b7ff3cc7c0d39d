/**
 * The sidebar's tree mode: the bar with new project and import, the tree of projects, folders
 * and prompts (sorted by dragging), and the loose prompts filed in no project. The views hold
 * only passing view state; every change is a document-store action.
 */
import {
  DndContext,
  PointerSensor,
  rectIntersection,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragMoveEvent,
} from "@dnd-kit/core";
import { memo, useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { bridge } from "../bridge/bridge";
import { exportProject, importProjectDialog } from "../files/projectFiles";
import { currentLang, useTranslate } from "../i18n/translate";
import { useDismiss } from "../editor/useDismiss";
import { promptText } from "../shell/promptText";
import {
  docStore,
  dropTarget,
  flattenTree,
  isOpenTab,
  nodePath,
  useDocs,
  type DropTarget,
  type Tab,
  type TreeNode,
} from "../store";
import {
  deleteQuestion,
  explorerList,
  filedTabsKey,
  filedTabsOf,
  filingTargets,
  looseTabs,
  rowLabel,
  summaryLine,
  type FiledTab,
} from "./treeView";
import "../styles/tree.css";

/** A drag starts only once the pointer has moved more than this far from the press. */
const DRAG_DISTANCE = 6;

/** Asks before deleting; a box that cannot be shown counts as Cancel. */
async function confirmDelete(message: string, title: string, t: (key: string) => string) {
  try {
    return await bridge.ask(message, {
      title,
      kind: "warning",
      okLabel: t("common.delete"),
      cancelLabel: t("common.cancel"),
    });
  } catch {
    return false;
  }
}

/** Keeps pointer presses and clicks inside from reaching the row (and from starting a drag). */
const stopHere = {
  onPointerDown: (event: { stopPropagation(): void }) => event.stopPropagation(),
  onClick: (event: { stopPropagation(): void }) => event.stopPropagation(),
};

/** The rename and delete buttons that end the actions of a tree row and a loose prompt. */
function EditButtons(props: {
  rename(): Promise<void>;
  remove(): Promise<void>;
  removeTitle: string;
}) {
  const t = useTranslate();
  return (
    <>
      <button className="icon" title={t("tree.rename")} onClick={() => void props.rename()}>
        ✎
      </button>
      <button className="icon" title={props.removeTitle} onClick={() => void props.remove()}>
        ×
      </button>
    </>
  );
}

export function ProjectTreeArea() {
  return (
    <>
      <TreeTop />
      <div className="side-scroll">
        <ProjectTree />
        <Explorer />
      </div>
    </>
  );
}

export function TreeTop() {
  const t = useTranslate();
  const newProject = async () => {
    const name = await promptText(t("tree.nameProject"), t("tree.defaultProject"));
    if (name) docStore.getState().addProject(name);
  };
  return (
    <div className="tree-top">
      <button className="tree-new" title={t("tree.newProjectHint")} onClick={newProject}>
        {t("tree.newProject")}
      </button>
      <button
        className="tree-new"
        title={t("tree.importProjectHint")}
        onClick={() => void importProjectDialog()}
      >
        {t("tree.importProject")}
      </button>
    </div>
  );
}

export function TreeIcon({ kind }: { kind: TreeNode["kind"] }) {
  const shapes: Record<TreeNode["kind"], ReactNode> = {
    project: (
      <path d="M7 1.5 12.5 4.5v5L7 12.5 1.5 9.5v-5L7 1.5Zm0 0v0M1.5 4.5 7 7.5l5.5-3M7 7.5v5" />
    ),
    folder: <path d="M1.5 3.5h4l1.5 1.5h5.5v6.5h-11z" />,
    prompt: <path d="M3 1.5h5.5L11 4v8.5H3zM5 6.5h4M5 9h4" />,
  };
  return (
    <svg
      className="ticon"
      width="14"
      height="14"
      viewBox="0 0 14 14"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
    >
      {shapes[kind]}
    </svg>
  );
}

interface Hint {
  nodeId: string;
  position: DropTarget["hint"];
}

export function ProjectTree() {
  const t = useTranslate();
  const nodes = useDocs((s) => s.nodes);
  const activeId = useDocs((s) => s.activeId);
  const filedKey = useDocs((s) => filedTabsKey(s.tabs));
  const filed = useMemo(() => filedTabsOf(filedKey), [filedKey]);
  const rows = useMemo(() => flattenTree(nodes), [nodes]);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [hint, setHint] = useState<Hint | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);
  // The click that ends a drag does not open or toggle the row.
  const justDragged = useRef(false);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: DRAG_DISTANCE } }),
  );

  const activeNodeId = filed.get(activeId)?.nodeId ?? null;
  const currentLoose = !filed.has(activeId);

  const placement = (event: DragMoveEvent | DragEndEvent): DropTarget | null => {
    const moved = event.active.rect.current.translated;
    const over = event.over;
    if (!moved || !over) return null;
    const ratio = (moved.top + moved.height / 2 - over.rect.top) / over.rect.height;
    return dropTarget(docStore.getState().nodes, String(event.active.id), String(over.id), ratio);
  };

  const endDrag = () => {
    setHint(null);
    setDragging(null);
    justDragged.current = true;
    setTimeout(() => (justDragged.current = false), 0);
  };

  if (rows.length === 0) {
    return (
      <div className="tree">
        <p className="muted tree-empty">{t("tree.empty")}</p>
      </div>
    );
  }

  return (
    <div className="tree">
      <DndContext
        sensors={sensors}
        collisionDetection={rectIntersection}
        onDragStart={(event) => setDragging(String(event.active.id))}
        onDragMove={(event) => {
          const place = placement(event);
          setHint(place ? { nodeId: place.targetId, position: place.hint } : null);
        }}
        onDragEnd={(event) => {
          const place = placement(event);
          endDrag();
          if (place)
            docStore.getState().moveNode(String(event.active.id), place.parentId, place.beforeId);
        }}
        onDragCancel={endDrag}
      >
        <div className="tree-rows" role="tree">
          {rows.map(({ node, depth }) => (
            <TreeRow
              key={node.id}
              node={node}
              depth={depth}
              label={rowLabel(node, filed)}
              filed={filed}
              active={node.id === activeNodeId}
              dragging={node.id === dragging}
              hint={hint?.nodeId === node.id ? hint.position : null}
              menuOpen={menuFor === node.id}
              setMenu={(open) => setMenuFor(open ? node.id : null)}
              currentLoose={currentLoose}
              justDragged={justDragged}
            />
          ))}
        </div>
      </DndContext>
    </div>
  );
}

interface TreeRowProps {
  node: TreeNode;
  depth: number;
  label: string;
  filed: ReadonlyMap<string, FiledTab>;
  active: boolean;
  dragging: boolean;
  hint: DropTarget["hint"] | null;
  menuOpen: boolean;
  setMenu(open: boolean): void;
  currentLoose: boolean;
  justDragged: { current: boolean };
}

const TreeRow = memo(function TreeRow(props: TreeRowProps) {
  const t = useTranslate();
  const { node } = props;
  const drag = useDraggable({ id: node.id });
  const drop = useDroppable({ id: node.id });
  const setRef = useCallback(
    (element: HTMLElement | null) => {
      drag.setNodeRef(element);
      drop.setNodeRef(element);
    },
    [drag.setNodeRef, drop.setNodeRef],
  );
  const container = node.kind !== "prompt";
  const open = node.open !== false;
  const tab =
    node.kind === "prompt" && node.tabId !== undefined ? props.filed.get(node.tabId) : null;
  const tip = () => {
    const s = docStore.getState();
    return nodePath(s.nodes, s.tabs, node.id).join(" / ");
  };

  const onRowClick = () => {
    if (props.justDragged.current) return;
    if (node.kind === "prompt") {
      if (node.tabId !== undefined) docStore.getState().openDoc(node.tabId);
    } else docStore.getState().toggleNode(node.id);
  };

  const rename = async () => {
    const key =
      node.kind === "prompt"
        ? "tree.renamePrompt"
        : node.kind === "folder"
          ? "tree.renameFolder"
          : "tree.renameProject";
    const name = await promptText(t(key), props.label);
    if (name) docStore.getState().renameNode(node.id, name);
  };

  const remove = async () => {
    const s = docStore.getState();
    const message = deleteQuestion(node, s.nodes, props.label, t);
    if (await confirmDelete(message, t("tree.deleteTitle"), t))
      docStore.getState().deleteNode(node.id);
  };

  const classes = ["tree-row", node.kind];
  if (props.active) classes.push("active");
  if (props.dragging) classes.push("dragging");
  if (props.hint) classes.push(`hint-${props.hint}`);

  return (
    <div
      {...drag.attributes}
      {...drag.listeners}
      ref={setRef}
      className={classes.join(" ")}
      data-node={node.id}
      data-kind={node.kind}
      role="treeitem"
      aria-expanded={container ? open : undefined}
      style={{ paddingLeft: 6 + 14 * props.depth }}
      onMouseEnter={(event) => (event.currentTarget.title = tip())}
      onClick={onRowClick}
    >
      {container ? (
        <button
          className="caret"
          aria-label={t(open ? "tree.collapse" : "tree.expand")}
          {...stopHere}
          onClick={(event) => {
            event.stopPropagation();
            docStore.getState().toggleNode(node.id);
          }}
        >
          {open ? "▾" : "▸"}
        </button>
      ) : (
        <span className="caret" />
      )}
      <TreeIcon kind={node.kind} />
      <span className="tname">{props.label}</span>
      {tab?.open && <span className="tdot" title={t("tree.open")} />}
      <span className="tactions" {...stopHere}>
        {node.kind === "project" && (
          <button
            className="icon"
            title={t("tree.exportProject")}
            onClick={() => void exportProject(node.id)}
          >
            ⤓
          </button>
        )}
        {container && (
          <button
            className="icon"
            title={t("tree.add")}
            aria-haspopup="menu"
            onClick={() => props.setMenu(!props.menuOpen)}
          >
            ＋
          </button>
        )}
        <EditButtons rename={rename} remove={remove} removeTitle={t("tree.delete")} />
        {props.menuOpen && (
          <AddMenu
            node={node}
            currentLoose={props.currentLoose}
            close={() => props.setMenu(false)}
          />
        )}
      </span>
    </div>
  );
});

function AddMenu(props: { node: TreeNode; currentLoose: boolean; close(): void }) {
  const t = useTranslate();
  const menu = useRef<HTMLDivElement>(null);
  useDismiss(true, (target) => !!menu.current?.contains(target), props.close);
  const { node } = props;
  const newPrompt = async () => {
    props.close();
    const title = await promptText(t("tree.namePrompt"), t("tree.defaultPrompt"));
    if (title) docStore.getState().addPrompt(node.id, title);
  };
  const newFolder = async () => {
    props.close();
    const name = await promptText(t("tree.nameFolder"), t("tree.defaultFolder"));
    if (name) docStore.getState().addFolder(node.id, name);
  };
  const attach = () => {
    props.close();
    const s = docStore.getState();
    docStore.getState().attachTab(s.activeId, node.id);
  };
  return (
    <div ref={menu} className="menu tree-menu" role="menu">
      <button role="menuitem" onClick={() => void newPrompt()}>
        {t("tree.newPrompt")}
      </button>
      <button role="menuitem" onClick={() => void newFolder()}>
        {t("tree.newFolder")}
      </button>
      {props.currentLoose && (
        <button role="menuitem" onClick={attach}>
          {t("tree.attach")}
        </button>
      )}
    </div>
  );
}

function closedTime(at: number | undefined): string {
  if (at === undefined) return "";
  return new Intl.DateTimeFormat(currentLang(), { dateStyle: "short", timeStyle: "short" }).format(
    at,
  );
}

export function Explorer() {
  const t = useTranslate();
  const tabs = useDocs((s) => s.tabs);
  const activeId = useDocs((s) => s.activeId);
  const hasProject = useDocs((s) => s.nodes.some((n) => n.kind === "project"));
  const targets = useDocs((s) => s.nodes);
  const [search, setSearch] = useState("");
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const loose = useMemo(() => looseTabs(tabs), [tabs]);
  const shown = useMemo(() => explorerList(loose, search), [loose, search]);

  return (
    <div className="loose" data-loose="list">
      <div className="loose-head" title={t("explorer.looseHint")}>
        {t("explorer.loose")}
      </div>
      {loose.length > 5 && (
        <input
          className="search"
          type="search"
          placeholder={t("explorer.search")}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      )}
      {loose.length === 0 ? (
        <p className="muted" data-loose="empty">
          {t("explorer.emptyLoose")}
        </p>
      ) : shown.length === 0 ? (
        <p className="muted">{t("explorer.noMatch")}</p>
      ) : (
        shown.map((tab) => (
          <LooseRow
            key={tab.id}
            tab={tab}
            active={tab.id === activeId && isOpenTab(tab)}
            canFile={hasProject}
            nodes={targets}
            menuOpen={menuFor === tab.id}
            setMenu={setMenuFor}
          />
        ))
      )}
    </div>
  );
}

// Kept from redrawing while another prompt is typed into.
const LooseRow = memo(function LooseRow(props: {
  tab: Tab;
  active: boolean;
  canFile: boolean;
  nodes: readonly TreeNode[];
  menuOpen: boolean;
  /** The tab whose filing menu is open, or null. */
  setMenu(id: string | null): void;
}) {
  const t = useTranslate();
  const { tab } = props;
  const open = isOpenTab(tab);
  const classes = ["loose-row"];
  if (props.active) classes.push("active");
  if (!open) classes.push("closed");
  const rename = async () => {
    const title = await promptText(t("tabs.renamePrompt"), tab.title);
    if (title) docStore.getState().updateTab(tab.id, { title });
  };
  const remove = async () => {
    const message = t("explorer.deleteAsk", { title: tab.title });
    if (await confirmDelete(message, t("explorer.deleteTitle"), t))
      docStore.getState().deleteTab(tab.id);
  };
  return (
    <div
      className={classes.join(" ")}
      data-loose="row"
      title={
        open ? t("explorer.openTip") : t("explorer.closedTip", { time: closedTime(tab.closedAt) })
      }
      onClick={() => docStore.getState().openDoc(tab.id)}
    >
      <span className={open ? "tdot" : "tdot off"} />
      <span className="loose-main">
        <span className="loose-title">{tab.title}</span>
        <span className="loose-sub">{summaryLine(tab.content)}</span>
      </span>
      <span className="loose-actions" {...stopHere}>
        {props.canFile && (
          <button
            className="icon"
            data-loose="file"
            title={t("explorer.file")}
            aria-haspopup="menu"
            onClick={() => props.setMenu(props.menuOpen ? null : tab.id)}
          >
            <svg
              width="14"
              height="14"
              viewBox="0 0 14 14"
              aria-hidden="true"
              fill="none"
              stroke="currentColor"
            >
              <path d="M1.5 3.5h4l1.5 1.5h5.5v6.5h-11zM5 8.5h4M7.5 7 9 8.5 7.5 10" />
            </svg>
          </button>
        )}
        <EditButtons rename={rename} remove={remove} removeTitle={t("explorer.delete")} />
        {props.menuOpen && (
          <FilingMenu tab={tab} nodes={props.nodes} close={() => props.setMenu(null)} />
        )}
      </span>
    </div>
  );
});

function FilingMenu(props: { tab: Tab; nodes: readonly TreeNode[]; close(): void }) {
  const t = useTranslate();
  const menu = useRef<HTMLDivElement>(null);
  useDismiss(true, (target) => !!menu.current?.contains(target), props.close);
  const targets = useMemo(() => filingTargets(props.nodes), [props.nodes]);
  return (
    <div ref={menu} className="menu file-menu" role="menu">
      <div className="file-menu-head">{t("explorer.fileTo")}</div>
      {targets.map(({ node, depth }) => (
        <button
          key={node.id}
          role="menuitem"
          data-target={node.id}
          style={{ paddingLeft: 10 + 14 * depth }}
          onClick={() => {
            props.close();
            docStore.getState().attachTab(props.tab.id, node.id);
          }}
        >
          {node.kind === "project" ? "◈ " : "▸ "}
          {node.name}
        </button>
      ))}
    </div>
  );
}
