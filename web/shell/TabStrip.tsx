/** The bar above the editor: sidebar toggle, tabs with their scroll bar, saved note, menu, panel toggle. */
import { memo, useEffect, useMemo, useRef, type ReactNode } from "react";
import { useTranslate } from "../i18n/translate";
import { Icon } from "../styles/Icon";
import { tabPaths, type Tab, type TreeNode } from "../store";
import { promptText } from "./promptText";
import { TabScrollBar } from "./TabScrollBar";

export interface TabStripProps {
  tabs: Tab[];
  nodes: TreeNode[];
  activeId: string;
  sideOpen: boolean;
  panelOpen: boolean;
  savedNote: boolean;
  /** Saving fails: shown instead of the saved note until a save succeeds. */
  saveFailed: boolean;
  menu: ReactNode;
  setActive(id: string): void;
  rename(id: string, title: string): void;
  closeTab(id: string): void;
  addTab(): void;
  toggleSidebar(): void;
  togglePanel(): void;
}

function FrameIcon({ right }: { right?: boolean }) {
  return (
    <Icon>
      <rect x="1.5" y="2.5" width="13" height="11" rx="1.5" />
      <path d={right ? "M10.5 2.5v11" : "M5.5 2.5v11"} />
    </Icon>
  );
}

export const TabStrip = memo(function TabStrip(props: TabStripProps) {
  const t = useTranslate();
  const list = useRef<HTMLDivElement>(null);
  const { tabs, activeId } = props;

  useEffect(() => {
    list.current
      ?.querySelector<HTMLElement>(".tab.active")
      ?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [activeId, tabs.length]);

  const watch = useMemo(() => tabs.map((tab) => tab.title).join("|"), [tabs]);
  const paths = useMemo(() => tabPaths(props.nodes, tabs), [props.nodes, tabs]);

  const rename = async (tab: Tab) => {
    const title = await promptText(t("tabs.renamePrompt"), tab.title);
    if (title) props.rename(tab.id, title);
  };

  return (
    <div className="tabs">
      <button
        type="button"
        className="icon side-toggle"
        aria-pressed={props.sideOpen}
        title={t(props.sideOpen ? "side.collapse" : "side.expand")}
        onClick={props.toggleSidebar}
      >
        <FrameIcon />
      </button>
      <div className="tab-list-wrap">
        <div
          className="tab-list"
          ref={list}
          role="tablist"
          onWheel={(event) => {
            if (event.deltaY !== 0 && !event.shiftKey && list.current) {
              list.current.scrollLeft += event.deltaY;
            }
          }}
        >
          {tabs.map((tab) => (
            <div
              key={tab.id}
              className={tab.id === activeId ? "tab active" : "tab"}
              role="tab"
              aria-selected={tab.id === activeId}
              data-tab={tab.id}
              onClick={() => props.setActive(tab.id)}
              onDoubleClick={() => void rename(tab)}
            >
              <span className="tab-title" title={paths.get(tab.id)}>
                {tab.title}
              </span>
              <button
                type="button"
                className="icon"
                onClick={(event) => {
                  event.stopPropagation();
                  props.closeTab(tab.id);
                }}
                onDoubleClick={(event) => event.stopPropagation()}
              >
                ×
              </button>
            </div>
          ))}
          <button type="button" className="icon add" title={t("tabs.new")} onClick={props.addTab}>
            +
          </button>
        </div>
        <TabScrollBar list={list} watch={watch} />
      </div>
      {props.saveFailed ? (
        <div className="saved-note failed" role="alert" data-note="failed">
          {t("tabs.saveFailed")}
        </div>
      ) : (
        props.savedNote && (
          <div className="saved-note" role="status" data-note="saved">
            {t("tabs.saved")}
          </div>
        )
      )}
      {props.menu}
      <button
        type="button"
        className="icon side-toggle right"
        aria-pressed={props.panelOpen}
        title={t(props.panelOpen ? "panel.collapse" : "panel.expand")}
        onClick={props.togglePanel}
      >
        <FrameIcon right />
      </button>
    </div>
  );
});
