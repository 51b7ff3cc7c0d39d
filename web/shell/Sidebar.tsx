/** The left column: library or project tree while open, a rail of item initials while collapsed. */
import type { EditorView } from "@codemirror/view";
import { memo } from "react";
import { useTranslate } from "../i18n/translate";
import { Icon } from "../styles/Icon";
import type { LibraryItem } from "../store";
import { initials } from "./initials";
import type { SideMode } from "./layoutFlags";
import { LibraryPanel, ProjectTreeArea } from "./featureSlots";

/** Library items shown for the active project: those without a limit and those limited to it. */
export function railItems(library: readonly LibraryItem[], project: string | null): LibraryItem[] {
  return library.filter(
    (item) =>
      !item.projectIds ||
      item.projectIds.length === 0 ||
      (project !== null && item.projectIds.includes(project)),
  );
}

export interface SidebarProps {
  open: boolean;
  mode: SideMode;
  library: LibraryItem[];
  activeProject: string | null;
  editor(): EditorView | null;
  setMode(mode: SideMode): void;
  showProjects(): void;
  useItem(item: LibraryItem): void;
  editItem(item: LibraryItem): void;
}

/** Redrawn only when its own inputs change, not on every keystroke in the editor. */
export const Sidebar = memo(function Sidebar(props: SidebarProps) {
  const t = useTranslate();
  if (!props.open) {
    return (
      <aside className="sidebar">
        <div className="side-rail">
          <div className="rail-scroll">
            {railItems(props.library, props.activeProject).map((item) => (
              <button
                key={item.id}
                type="button"
                className={`rail-item ${item.kind}`}
                title={t(item.kind === "template" ? "side.itemTemplate" : "side.itemBlock", {
                  title: item.title,
                })}
                onClick={() => props.useItem(item)}
              >
                {initials(item.title)}
              </button>
            ))}
          </div>
          <div className="rail-footer">
            <button
              type="button"
              className="icon"
              title={t("side.showProjects")}
              aria-label={t("side.showProjects")}
              onClick={props.showProjects}
            >
              <Icon>
                <path d="M8 1.5 14 4.8v6.4L8 14.5 2 11.2V4.8zM2 4.8l6 3.3 6-3.3M8 8.1v6.4" />
              </Icon>
            </button>
          </div>
        </div>
      </aside>
    );
  }
  const panelProps = {
    activeProject: props.activeProject,
    editor: props.editor,
    useItem: props.useItem,
    editItem: props.editItem,
  };
  return (
    <aside className="sidebar">
      <div className="side-head">
        <div className="seg" role="tablist" aria-label="Seitenleiste">
          {(["blocks", "tree"] as const).map((mode) => (
            <button
              key={mode}
              type="button"
              role="tab"
              aria-selected={props.mode === mode}
              className={props.mode === mode ? "on" : undefined}
              onClick={() => props.setMode(mode)}
            >
              {t(mode === "blocks" ? "side.blocks" : "side.projects")}
            </button>
          ))}
        </div>
      </div>
      {props.mode === "tree" ? (
        <ProjectTreeArea {...panelProps} />
      ) : (
        <div className="side-scroll">
          <LibraryPanel {...panelProps} />
        </div>
      )}
    </aside>
  );
});
