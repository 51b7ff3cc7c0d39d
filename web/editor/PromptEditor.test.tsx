// @vitest-environment jsdom
import { redo, undo, undoDepth } from "@codemirror/commands";
import { EditorSelection, type ChangeSet, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anchorExtensions } from "../anchors";
import { anchorsField } from "../anchors/field";
import type { Anchor } from "../store";
import { isLiveView, viewForTab } from "./liveEditors";
import { PromptEditor, TYPING_PAUSE_MS, type PromptEditorProps } from "./PromptEditor";
import { defaultEditorSettings } from "./settings";

const settings = { ...defaultEditorSettings };

function setup(content: string, extensions?: () => Extension) {
  const views: EditorView[] = [];
  const changes: ChangeSet[] = [];
  const reported: string[] = [];
  const base: PromptEditorProps = {
    tabId: "t1",
    content,
    rev: 0,
    settings,
    scheme: [],
    placeholder: "Write here",
    onChange: (_id, text) => reported.push(text),
    onView: (view) => views.push(view),
    tabExtensions: () => [
      EditorView.updateListener.of((update) => {
        if (update.docChanged) changes.push(update.changes);
      }),
      extensions?.() ?? [],
    ],
  };
  const screen = render(<PromptEditor {...base} />);
  let props = base;
  const rerender = (patch: Partial<PromptEditorProps>) => {
    props = { ...props, ...patch };
    act(() => screen.rerender(<PromptEditor {...props} />));
  };
  const view = () => views[views.length - 1];
  /** A user edit: typed text, reported to the store, which renders the editor again. */
  const type = (from: number, insert: string) => {
    view().dispatch({
      changes: { from, insert },
      selection: { anchor: from + insert.length },
      userEvent: "input.type",
    });
    rerender({ content: reported[reported.length - 1] });
  };
  return { views, changes, reported, rerender, view, type };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("PromptEditor", () => {
  it("reports every edit with the whole text and takes its own echo without a change", () => {
    const editor = setup("Hello");
    editor.type(5, " world");
    expect(editor.reported).toEqual(["Hello world"]);
    expect(editor.changes).toHaveLength(1);
    expect(editor.view().state.doc.toString()).toBe("Hello world");
  });

  it("brings an outside change in minimally, keeping history and selection", () => {
    const text = "alpha\nbeta\ngamma";
    const editor = setup(text);
    editor.type(text.length, "!");
    vi.advanceTimersByTime(TYPING_PAUSE_MS + 1);
    const view = editor.view();
    view.dispatch({ selection: EditorSelection.single(12, 14) }); // "am" in gamma
    editor.rerender({ content: "alpha\nBETA\ngamma!" });

    expect(editor.views).toHaveLength(1);
    expect(view.state.doc.toString()).toBe("alpha\nBETA\ngamma!");
    const last = editor.changes[editor.changes.length - 1];
    const pieces: [number, number, string][] = [];
    last.iterChanges((fromA, toA, _fromB, _toB, inserted) =>
      pieces.push([fromA, toA, inserted.toString()]),
    );
    expect(pieces).toEqual([[6, 10, "BETA"]]);
    expect(view.state.selection.main).toMatchObject({ from: 12, to: 14 });
    expect(undoDepth(view.state)).toBe(1);
    expect(editor.reported).toEqual(["alpha\nbeta\ngamma!"]);

    // Undo takes back the user's edit, not the outside change.
    undo(view);
    expect(view.state.doc.toString()).toBe("alpha\nBETA\ngamma");
    redo(view);
    expect(view.state.doc.toString()).toBe("alpha\nBETA\ngamma!");
  });

  it("keeps the linked ranges of the lines an outside change leaves alone", () => {
    const text = "head\nLINKED TEXT\ntail";
    const link: Anchor = {
      id: "a1",
      from: 5,
      to: 16,
      ref: { kind: "block", srcId: "b", title: "B", rev: "1", base: "LINKED TEXT" },
    };
    const editor = setup(text, () => anchorExtensions("t1", [link]));
    editor.rerender({ content: "HEAD\nLINKED TEXT\nTAIL and more" });
    const view = editor.view();
    expect(view.state.doc.toString()).toBe("HEAD\nLINKED TEXT\nTAIL and more");
    expect(view.state.field(anchorsField)).toEqual([{ ...link, from: 5, to: 16 }]);
  });

  it("lets an outside change wait while the user is typing", () => {
    const editor = setup("abc");
    editor.type(3, "d");
    editor.rerender({ content: "xabcd" });
    expect(editor.view().state.doc.toString()).toBe("abcd");
    vi.advanceTimersByTime(TYPING_PAUSE_MS);
    expect(editor.view().state.doc.toString()).toBe("xabcd");
    expect(editor.reported).toEqual(["abcd"]);
  });

  it("keeps its editor, history and cursor when the store changes another tab", () => {
    const editor = setup("one two");
    editor.type(7, " three");
    const view = editor.view();
    view.dispatch({ selection: { anchor: 4 } });
    editor.rerender({ settings: { ...settings } });
    editor.rerender({ content: editor.reported[0] });
    expect(editor.views).toEqual([view]);
    expect(isLiveView(view)).toBe(true);
    expect(view.state.selection.main.head).toBe(4);
    expect(undoDepth(view.state)).toBe(1);
  });

  it("keeps the running editor when wrapping and line numbers change", () => {
    const editor = setup("text");
    editor.type(4, "!");
    editor.rerender({ settings: { ...settings, wrap: false, lineNumbers: false } });
    const view = editor.view();
    expect(editor.views).toHaveLength(1);
    expect(view.dom.querySelector(".cm-lineNumbers")).toBeNull();
    expect(view.contentDOM.classList.contains("cm-lineWrapping")).toBe(false);
    expect(undoDepth(view.state)).toBe(1);
    editor.rerender({ settings: { ...settings } });
    expect(view.dom.querySelector(".cm-lineNumbers")).not.toBeNull();
    expect(view.contentDOM.classList.contains("cm-lineWrapping")).toBe(true);
  });

  it("builds a new editor for a new rev or tab: empty history, cursor at the start", () => {
    const editor = setup("first");
    editor.type(5, " edit");
    const old = editor.view();
    editor.rerender({ rev: 1, content: "replaced by sync" });
    const fresh = editor.view();
    expect(fresh).not.toBe(old);
    expect(isLiveView(old)).toBe(false);
    expect(isLiveView(fresh)).toBe(true);
    expect(fresh.state.doc.toString()).toBe("replaced by sync");
    expect(fresh.state.selection.main.head).toBe(0);
    expect(undoDepth(fresh.state)).toBe(0);
    expect(viewForTab("t1")).toBe(fresh);
    editor.rerender({ tabId: "t2", content: "other" });
    expect(editor.views).toHaveLength(3);
    // The earlier tab's editor is gone from the page and no longer counts as its live view.
    expect(viewForTab("t2")).toBe(editor.view());
    expect(viewForTab("t1")).toBeNull();
  });
});

describe("PromptEditor events", () => {
  it("opens the context menu only for a non-blank selection", () => {
    const onContextMenu = vi.fn();
    const editor = setup("  word  ");
    editor.rerender({ onContextMenu });
    const view = editor.view();
    const click = () => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 7 });
      view.contentDOM.dispatchEvent(event);
      return event.defaultPrevented;
    };
    view.dispatch({ selection: { anchor: 0, head: 2 } });
    expect(click()).toBe(false);
    view.dispatch({ selection: { anchor: 0, head: 5 } });
    expect(click()).toBe(true);
    expect(onContextMenu).toHaveBeenCalledWith(7, 0, view);
  });

  it.each([
    ["a right-click on the selection", 2, 3, true, true],
    ["a right-click at its edge", 2, 5, true, true],
    ["a right-click beside it", 2, 7, false, false],
    ["a middle click on it", 1, 3, false, true],
  ])("%s keeps the selection: %s, opens the menu: %s", (_what, button, at, kept, opened) => {
    const onContextMenu = vi.fn();
    const editor = setup("  word  ");
    editor.rerender({ onContextMenu });
    const view = editor.view();
    view.dispatch({ selection: { anchor: 0, head: 5 } });
    vi.spyOn(view, "posAtCoords").mockReturnValue(at);
    const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button });
    view.contentDOM.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(kept);
    // The web view has not moved the caret in the editor's state yet when its menu event comes.
    view.contentDOM.dispatchEvent(
      new MouseEvent("contextmenu", { bubbles: true, cancelable: true }),
    );
    expect(onContextMenu).toHaveBeenCalledTimes(opened ? 1 : 0);
  });

  it("hands pasted images to recognition and inserts none of the text", () => {
    const onImages = vi.fn();
    const editor = setup("");
    editor.rerender({ onImages });
    const image = new File(["x"], "a.png", { type: "image/png" });
    const other = new File(["y"], "b.txt", { type: "text/plain" });
    const paste = (files: File[]) => {
      const event = new Event("paste", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "clipboardData", {
        value: { files, getData: () => "pasted text", types: ["text/plain"] },
      });
      editor.view().contentDOM.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(paste([other, image])).toBe(true);
    expect(onImages).toHaveBeenCalledWith([image], editor.view());
    expect(editor.view().state.doc.toString()).toBe("");
  });
});
