/**
 * The editor toolbar above the text: undo and redo, the format buttons, saving the selection
 * or the prompt to the library, a tab as a reference, and the places of the AI and dictation
 * controls. It is drawn anew on every tick of the editor from the editor's state alone.
 */
import { redo, redoDepth, undo, undoDepth } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { overlapsAnchor } from "../anchors/field";
import { currentLang } from "../i18n/translate";
import { tabPaths, type LibraryKind, type Tab, type TreeNode } from "../store";
import { Icon } from "../styles/Icon";
import type { FormatKind } from "./format";
import { canFormat, editorActiveFormats, formatShortcutHint, runFormat } from "./formatCommands";
import { insideLinkedRange, selectionTouchesVar } from "./selection";
import type { Translate } from "./texts";
import { useDismiss } from "./useDismiss";

export interface ToolbarActions {
  saveSelection(view: EditorView, kind: LibraryKind): void;
  defineVariable(view: EditorView): void;
  savePrompt(kind: LibraryKind): void;
  insertTabReference(tabId: string): void;
}

export interface ToolbarProps {
  editor: () => EditorView | null;
  /** Redraws the toolbar on every change of the editor's text or selection. */
  tick: number;
  /** The active tab's text is blank. */
  promptBlank: boolean;
  activeId: string;
  tabs: readonly Tab[];
  nodes: readonly TreeNode[];
  actions: ToolbarActions;
  t: Translate;
  /** The AI group, when that feature is there. */
  ai?: (view: EditorView | null) => ReactNode;
  /** The dictation group at the right end, when that feature is there. */
  dictation?: (view: EditorView | null, insideLinked: boolean) => ReactNode;
}

const FORMAT_BUTTONS: { kind: FormatKind; hint: string; caption: ReactNode }[] = [
  { kind: "h1", hint: "tb.h1", caption: "H1" },
  { kind: "h2", hint: "tb.h2", caption: "H2" },
  { kind: "h3", hint: "tb.h3", caption: "H3" },
  { kind: "bold", hint: "tb.bold", caption: <b>B</b> },
  { kind: "italic", hint: "tb.italic", caption: <i className="serif">I</i> },
  {
    kind: "ul",
    hint: "tb.ul",
    caption: (
      <Icon>
        <path d="M6 4h8M6 8h8M6 12h8M2.5 4h.5M2.5 8h.5M2.5 12h.5" strokeWidth="1.6" />
      </Icon>
    ),
  },
  { kind: "ol", hint: "tb.ol", caption: "1." },
  {
    kind: "quote",
    hint: "tb.quote",
    caption: (
      <Icon>
        <path d="M3 4v8M6 5h7M6 8h7M6 11h5" strokeWidth="1.5" />
      </Icon>
    ),
  },
  {
    kind: "codeblock",
    hint: "tb.codeblock",
    caption: (
      <Icon>
        <path d="M5.5 4 2 8l3.5 4M10.5 4 14 8l-3.5 4" strokeWidth="1.5" />
      </Icon>
    ),
  },
];

const ICONS = {
  undo: <path d="M5 3 2 6l3 3M2 6h7.5a4 4 0 0 1 0 8H6" strokeWidth="1.5" />,
  redo: <path d="m11 3 3 3-3 3M14 6H6.5a4 4 0 0 0 0 8H10" strokeWidth="1.5" />,
  block: <path d="M2.5 2.5h11v11h-11zM5 6h6M5 9h4" strokeWidth="1.4" />,
  template: <path d="M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3M6 8h4M6 11h4" strokeWidth="1.4" />,
  variable: (
    <path
      d="M5 2.5C3 2.5 4 8 2 8c2 0 1 5.5 3 5.5M11 2.5c2 0 1 5.5 3 5.5-2 0-1 5.5-3 5.5"
      strokeWidth="1.4"
    />
  ),
  library: <path d="M2.5 2.5v11M5.5 2.5v11M8.5 3l3-.8 2.5 11-3 .8z" strokeWidth="1.4" />,
  tab: <path d="M1.5 13.5v-9h5l1.5 2h6.5v7zM1.5 6.5h13" strokeWidth="1.4" />,
};

/** Every toolbar button keeps the editor's focus and selection when pressed. */
const keepFocus = (event: { preventDefault(): void }) => event.preventDefault();

interface MenuItem {
  key: string;
  label: string;
  run(): void;
}

/** A toolbar button with its drop-down menu, placed in the window beside the button. */
function ToolbarMenuButton(props: {
  act: string;
  hint: string;
  disabled?: boolean;
  caption: ReactNode;
  items: MenuItem[];
  empty?: string;
}) {
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setPlace(null), []);
  useDismiss(
    place !== null,
    (target) => !!(menu.current?.contains(target) || button.current?.contains(target)),
    close,
    ["resize"],
  );
  return (
    <>
      <button
        ref={button}
        type="button"
        className="icon bar-btn"
        data-act={props.act}
        title={props.hint}
        aria-label={props.hint}
        aria-haspopup="menu"
        aria-expanded={place !== null}
        disabled={props.disabled}
        onMouseDown={keepFocus}
        onClick={() => {
          if (place) return setPlace(null);
          const box = button.current!.getBoundingClientRect();
          setPlace({
            left: Math.max(8, Math.min(box.left, window.innerWidth - 330)),
            top: box.bottom + 4,
          });
        }}
      >
        {props.caption}
      </button>
      {place && (
        <div
          ref={menu}
          className="menu bar-menu"
          role="menu"
          data-menu={props.act}
          style={{ position: "fixed", left: place.left, top: place.top }}
        >
          <div className="menu-title">{props.hint}</div>
          {props.items.length === 0 && props.empty && <div className="muted">{props.empty}</div>}
          {props.items.map((item) => (
            <button
              key={item.key}
              type="button"
              role="menuitem"
              data-item={item.key}
              onMouseDown={keepFocus}
              onClick={() => {
                setPlace(null);
                item.run();
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

/** The other tabs with text, to refer to; computed again only when the tab list changes. */
function useTabItems(
  tabs: readonly Tab[],
  nodes: readonly TreeNode[],
  activeId: string,
  actions: ToolbarActions,
): MenuItem[] {
  return useMemo(() => {
    const paths = tabPaths(nodes, tabs);
    return tabs
      .filter((tab) => tab.id !== activeId && /\S/.test(tab.content))
      .map((tab) => ({
        key: tab.id,
        label: paths.get(tab.id) ?? tab.title,
        run: () => actions.insertTabReference(tab.id),
      }));
  }, [tabs, nodes, activeId, actions]);
}

export function EditorToolbar(props: ToolbarProps) {
  const { t, actions } = props;
  const view = props.editor();
  const state = view?.state;
  const german = currentLang() === "de";
  const mod = german ? "Strg" : "Ctrl";
  const active = state ? editorActiveFormats(state) : new Set<FormatKind>();
  const inside = state ? insideLinkedRange(state) : false;
  const { from, to } = state?.selection.main ?? { from: 0, to: 0 };
  const selectionBlank = !state || state.sliceDoc(from, to).trim() === "";

  const history = (act: "undo" | "redo") => {
    const depth = state ? (act === "undo" ? undoDepth(state) : redoDepth(state)) : 0;
    const hint = `${t(act === "undo" ? "tb.undo" : "tb.redo")} (${mod}+${act === "undo" ? "Z" : "Y"})`;
    return (
      <button
        type="button"
        className="icon bar-btn"
        data-act={act}
        title={hint}
        aria-label={hint}
        disabled={!view || depth === 0}
        onMouseDown={keepFocus}
        onClick={() => {
          if (!view) return;
          (act === "undo" ? undo : redo)(view);
          view.focus();
        }}
      >
        <Icon>{ICONS[act]}</Icon>
      </button>
    );
  };

  const action = (
    act: string,
    icon: keyof typeof ICONS,
    caption: string,
    hint: string,
    run: () => void,
  ) => (
    <button
      type="button"
      className="icon bar-btn"
      data-act={act}
      title={hint}
      aria-label={hint}
      disabled={!view}
      onMouseDown={keepFocus}
      onClick={run}
    >
      <Icon>{ICONS[icon]}</Icon>
      <span className="bar-label">{caption}</span>
    </button>
  );

  const tabItems = useTabItems(props.tabs, props.nodes, props.activeId, actions);

  return (
    <div className="editor-bar" role="toolbar" aria-label={t("tb.label")}>
      <div className="bar-group" data-group="history" aria-label={t("tb.group.history")}>
        {history("undo")}
        {history("redo")}
      </div>
      <span className="bar-sep" />
      <div className="bar-group" data-group="format" aria-label={t("tb.group.format")}>
        {FORMAT_BUTTONS.map(({ kind, hint, caption }) => {
          const enabled = !!view && canFormat(view, kind);
          const shortcut = formatShortcutHint(kind, german);
          const name = t(hint);
          const title = enabled
            ? shortcut
              ? `${name} (${shortcut})`
              : name
            : `${name} – ${t("tb.locked")}`;
          const on = active.has(kind);
          return (
            <button
              key={kind}
              type="button"
              className={on ? "icon bar-btn on" : "icon bar-btn"}
              data-fmt={kind}
              title={title}
              aria-label={title}
              aria-pressed={on}
              disabled={!enabled}
              onMouseDown={keepFocus}
              onClick={() => view && runFormat(view, kind)}
            >
              {caption}
            </button>
          );
        })}
      </div>
      {!inside && (
        <>
          <span className="bar-sep" />
          {!selectionBlank && state ? (
            <div className="bar-group" data-group="selection" aria-label={t("tb.group.sel")}>
              {action(
                "saveBlock",
                "block",
                t("tb.btnBlock"),
                t("sel.saveBlockHint"),
                () => view && actions.saveSelection(view, "snippet"),
              )}
              {action(
                "saveTemplate",
                "template",
                t("tb.btnTemplate"),
                t("sel.saveTemplateHint"),
                () => view && actions.saveSelection(view, "template"),
              )}
              {!overlapsAnchor(state, from, to) &&
                !selectionTouchesVar(state, from, to) &&
                action(
                  "makeVar",
                  "variable",
                  t("tb.btnVar"),
                  t("tb.makeVarHint"),
                  () => view && actions.defineVariable(view),
                )}
            </div>
          ) : (
            <div className="bar-group" data-group="prompt" aria-label={t("tb.group.prompt")}>
              <ToolbarMenuButton
                act="promptMenu"
                hint={t("tb.toLibrary")}
                disabled={props.promptBlank}
                caption={<Icon>{ICONS.library}</Icon>}
                items={[
                  {
                    key: "promptBlock",
                    label: t("tb.promptBlockHint"),
                    run: () => actions.savePrompt("snippet"),
                  },
                  {
                    key: "promptTemplate",
                    label: t("tb.promptTemplateHint"),
                    run: () => actions.savePrompt("template"),
                  },
                ]}
              />
              <ToolbarMenuButton
                act="tabRef"
                hint={t("side.tabRefLabel")}
                caption={
                  <>
                    <Icon>{ICONS.tab}</Icon>
                    <span className="bar-label">{t("tb.tabRef")} ▾</span>
                  </>
                }
                items={tabItems}
                empty={t("side.tabRefNone")}
              />
            </div>
          )}
          {props.ai?.(view)}
        </>
      )}
      <span className="bar-fill" />
      {props.dictation?.(view, inside)}
    </div>
  );
}
