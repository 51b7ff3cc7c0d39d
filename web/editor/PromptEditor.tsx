import {
  Annotation,
  Compartment,
  EditorState,
  Transaction,
  type Extension,
} from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { useEffect, useLayoutEffect, useRef } from "react";
import { imageFilesOf } from "../ocr/transfer";
import { DocText } from "./docText";
import { editorViews } from "./liveEditors";
import { basicFeatures, LiveCompartments, markdownMode } from "./setup";
import type { EditorSettings } from "./settings";
import { textChanges } from "./textChange";

/** While the user types (until this long after the last edit), outside changes wait. */
export const TYPING_PAUSE_MS = 200;

/** Marks a change that brought the stored text into the editor; it is not reported back. */
export const outsideChange = Annotation.define<boolean>();

export interface PromptEditorProps {
  tabId: string;
  /** The tab's stored text. */
  content: string;
  /** The store's rebuild counter of the tab (0 when it has none). */
  rev: number;
  settings: Pick<EditorSettings, "wrap" | "lineNumbers" | "font" | "size" | "lineHeight">;
  scheme: Extension;
  placeholder: string;
  /** Every edit, with the whole new text. */
  onChange(tabId: string, content: string): void;
  /** A new editor for the tab: the window's current editor from now on. */
  onView?(view: EditorView, tabId: string): void;
  /** A change of text or selection, or a new editor. */
  onTick?(): void;
  /** The tab's own extensions from other features (linked ranges, format keys), once per editor. */
  tabExtensions?(tabId: string): Extension;
  /** A right click on a non-blank selection, at the pointer's window position. */
  onContextMenu?(x: number, y: number, view: EditorView): void;
  /** Image files pasted or dropped into the editor, in their order. */
  onImages?(files: File[], view: EditorView): void;
}

/**
 * The prompt editor of the active tab. A new editor (empty history, cursor at the start) is
 * made for every tab and every rebuild counter; everything else changes the running editor.
 */
export function PromptEditor(props: PromptEditorProps) {
  return <EditorHost key={`${props.tabId}:${props.rev}`} {...props} />;
}

/** Bounded height, so the editor draws only its viewport, and the appearance variables. */
const frame = EditorView.theme({
  "&": { height: "100%", fontSize: "var(--editor-size, 14px)" },
  ".cm-scroller": {
    overflow: "auto",
    fontFamily: "var(--editor-font, monospace)",
    lineHeight: "var(--editor-lh, 1.4)",
  },
});

function EditorHost(props: PromptEditorProps) {
  const parent = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const viewRef = useRef<EditorView | null>(null);
  const compartments = useRef<LiveCompartments>(null);
  // The text last reported to or taken from the store, and when the user last typed.
  const sync = useRef({ known: props.content, lastEdit: 0, timer: 0, text: new DocText() });

  useLayoutEffect(() => {
    const first = latest.current;
    const tabId = first.tabId;
    const live = new LiveCompartments();
    compartments.current = live;
    const initial = live.initial({
      wrap: first.settings.wrap,
      lineNumbers: first.settings.lineNumbers,
      scheme: first.scheme,
      placeholder: first.placeholder,
    });
    const state = sync.current;

    const report = EditorView.updateListener.of((update) => {
      if (!update.docChanged) {
        if (update.selectionSet) latest.current.onTick?.();
        return;
      }
      const text = state.text.of(update.state.doc, update.startState.doc, update.changes);
      if (!update.transactions.some((tr) => tr.annotation(outsideChange))) {
        state.known = text;
        state.lastEdit = Date.now();
        latest.current.onChange(tabId, text);
      }
      latest.current.onTick?.();
    });

    // A right-click beside the selection: the web view moves the caret there, which the
    // editor's state learns only after the context menu event.
    let rightClickBeside = false;
    const handlers = EditorView.domEventHandlers({
      mousedown(event, view) {
        // The web view would put the caret under the pointer of a right-click, and the
        // context menu would then act on an empty selection: a right-click on it keeps it.
        rightClickBeside = event.button === 2 && !onSelection(view, event);
        if (event.button !== 2 || rightClickBeside) return false;
        event.preventDefault();
        if (!view.hasFocus) view.focus();
        return true;
      },
      contextmenu(event, view) {
        const onContextMenu = latest.current.onContextMenu;
        const { from, to } = view.state.selection.main;
        const beside = rightClickBeside;
        rightClickBeside = false;
        if (!onContextMenu || beside || view.state.sliceDoc(from, to).trim() === "") return false;
        event.preventDefault();
        onContextMenu(event.clientX, event.clientY, view);
        return true;
      },
      paste(event, view) {
        return takeImages(event, imageFilesOf(event.clipboardData), view);
      },
      drop(event, view) {
        return takeImages(event, imageFilesOf(event.dataTransfer), view);
      },
    });
    const onSelection = (view: EditorView, event: MouseEvent) => {
      const { from, to } = view.state.selection.main;
      const at = from < to ? view.posAtCoords({ x: event.clientX, y: event.clientY }) : null;
      return at !== null && from <= at && at <= to;
    };
    const takeImages = (event: Event, files: File[], view: EditorView) => {
      const onImages = latest.current.onImages;
      if (!onImages || files.length === 0) return false;
      event.preventDefault();
      onImages(files, view);
      return true;
    };

    const view = new EditorView({
      parent: parent.current!,
      state: EditorState.create({
        doc: first.content,
        extensions: [
          markdownMode(),
          initial.wrap,
          first.tabExtensions?.(tabId) ?? [],
          report,
          handlers,
          basicFeatures(),
          initial.rest,
          frame,
        ],
      }),
    });
    viewRef.current = view;
    editorViews.set(tabId, view);
    state.known = first.content;
    state.text.seed(view.state.doc, first.content);
    first.onView?.(view, tabId);
    view.focus();
    first.onTick?.();
    return () => {
      window.clearTimeout(state.timer);
      viewRef.current = null;
      view.destroy();
    };
  }, []);

  // The stored text changed by other means: bring it in as minimal changes, after a pause
  // in typing, outside the undo history, keeping the selection where it maps to.
  useEffect(() => {
    const state = sync.current;
    if (props.content === state.known) return;
    const apply = () => {
      const view = viewRef.current;
      if (!view) return;
      const wait = state.lastEdit + TYPING_PAUSE_MS - Date.now();
      if (wait > 0) {
        window.clearTimeout(state.timer);
        state.timer = window.setTimeout(apply, wait);
        return;
      }
      const stored = latest.current.content;
      state.known = stored;
      // Line by line, so that linked ranges in the lines both texts share keep their place.
      const changes = textChanges(state.text.of(view.state.doc), stored);
      if (changes.length === 0) return;
      view.dispatch({
        changes,
        annotations: [outsideChange.of(true), Transaction.addToHistory.of(false)],
      });
    };
    apply();
  }, [props.content]);

  const { wrap, lineNumbers, font, size, lineHeight } = props.settings;
  useReconfigure(viewRef, () => compartments.current?.wrap, LiveCompartments.wrapping(wrap), [
    wrap,
  ]);
  useReconfigure(
    viewRef,
    () => compartments.current?.gutter,
    LiveCompartments.gutter(lineNumbers),
    [lineNumbers],
  );
  useReconfigure(viewRef, () => compartments.current?.scheme, props.scheme, [props.scheme]);
  useReconfigure(
    viewRef,
    () => compartments.current?.placeholder,
    LiveCompartments.placeholderText(props.placeholder),
    [props.placeholder],
  );

  // Appearance goes through style variables; the editor only has to measure itself again.
  const measured = useRef(false);
  useEffect(() => {
    if (!measured.current) {
      measured.current = true;
      return;
    }
    const frameId = requestAnimationFrame(() => viewRef.current?.requestMeasure());
    return () => cancelAnimationFrame(frameId);
  }, [font, size, lineHeight, lineNumbers]);

  return <div ref={parent} className="editor-host" style={{ height: "100%" }} />;
}

/** Puts a new value into a compartment of the running editor when its inputs change. */
function useReconfigure(
  viewRef: { current: EditorView | null },
  compartment: () => Compartment | undefined,
  value: Extension,
  deps: unknown[],
) {
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const target = compartment();
    if (viewRef.current && target) viewRef.current.dispatch({ effects: target.reconfigure(value) });
  }, deps);
}
