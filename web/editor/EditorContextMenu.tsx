/**
 * The editor's context menu on a non-blank selection: cut, copy and paste, and, outside linked
 * ranges, saving the selection to the library, defining a variable and the AI's place.
 */
import type { EditorView } from "@codemirror/view";
import { useRef, type ReactNode } from "react";
import { overlapsAnchor } from "../anchors/field";
import type { LibraryKind } from "../store";
import { insideLinkedRange, selectionTouchesVar } from "./selection";
import type { Translate } from "./texts";
import { useDismiss } from "./useDismiss";

export interface ContextMenuProps {
  request: { x: number; y: number; view: EditorView };
  /** Redraws the menu on every change of the editor's text or selection. */
  tick: number;
  close(): void;
  saveSelection(view: EditorView, kind: LibraryKind): void;
  defineVariable(view: EditorView): void;
  t: Translate;
  /** The AI item, when that feature is there; it closes the menu itself. */
  ai?: (view: EditorView, close: () => void) => ReactNode;
  clipboard?: Pick<Clipboard, "readText" | "writeText">;
}

export function EditorContextMenu(props: ContextMenuProps) {
  const { view, x, y } = props.request;
  const { t, close } = props;
  const box = useRef<HTMLDivElement>(null);
  const clipboard = props.clipboard ?? navigator.clipboard;

  useDismiss(true, (target) => !!box.current?.contains(target), close, ["blur"]);

  const state = view.state;
  const { from, to } = state.selection.main;
  const selected = state.sliceDoc(from, to);
  const overlaps = overlapsAnchor(state, from, to);
  const inside = insideLinkedRange(state);
  const write = (text: string) => clipboard.writeText(text).catch(() => undefined);

  const item = (key: string, label: string, run: () => void, disabled = false) => (
    <button
      key={key}
      type="button"
      role="menuitem"
      data-ctx={key}
      disabled={disabled}
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => {
        close();
        run();
      }}
    >
      {label}
    </button>
  );

  return (
    <div
      ref={box}
      className="menu ctx-menu"
      role="menu"
      data-menu="editor-ctx"
      style={{
        position: "fixed",
        left: Math.min(x, window.innerWidth - 220),
        top: Math.min(y, window.innerHeight - 220),
      }}
    >
      {item(
        "cut",
        t("ctx.cut"),
        () => {
          void write(selected);
          view.dispatch({ changes: { from, to }, userEvent: "delete.cut" });
          view.focus();
        },
        overlaps,
      )}
      {item("copy", t("ctx.copy"), () => void write(selected))}
      {item(
        "paste",
        t("ctx.paste"),
        () => {
          void clipboard.readText().then(
            (text) => {
              if (!text) return;
              view.dispatch({
                ...view.state.replaceSelection(text),
                userEvent: "input.paste",
                scrollIntoView: true,
              });
              view.focus();
            },
            () => undefined, // nothing to paste
          );
        },
        overlaps,
      )}
      {!inside && (
        <>
          <hr className="sep" />
          {item("saveBlock", t("sel.saveBlock"), () => props.saveSelection(view, "snippet"))}
          {item("saveTemplate", t("sel.saveTemplate"), () => props.saveSelection(view, "template"))}
          {!selectionTouchesVar(state, from, to) &&
            item("makeVar", t("tb.makeVar"), () => props.defineVariable(view), overlaps)}
          {props.ai?.(view, close)}
        </>
      )}
    </div>
  );
}
