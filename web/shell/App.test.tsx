// @vitest-environment jsdom
import { undoDepth } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { docStore, tabRecord } from "../store";
import { setUpAppPage } from "../testing/appPage";
import { App } from "./App";
import { toast } from "./toast";

setUpAppPage();

const editorView = () =>
  EditorView.findFromDOM(document.querySelector<HTMLElement>(".cm-editor")!)!;

describe("main view", () => {
  it("shows the loading text until the documents are ready, dropping notices meanwhile", async () => {
    let release!: () => void;
    const realInit = docStore.getState().init;
    docStore.setState({
      init: async () => {
        await new Promise<void>((resolve) => (release = resolve));
        await realInit();
      },
    });
    render(<App />);
    expect(document.querySelector(".loading")).not.toBeNull();
    toast("while loading");
    await act(async () => {
      release();
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(document.querySelector(".loading")).toBeNull();
    expect(document.querySelector(".app .editor .cm-editor")).not.toBeNull();
    expect(document.querySelector(".toasts")).toBeNull();
  });

  it("writes every edit to the tab at once", () => {
    const view = editorView();
    const id = docStore.getState().activeId;
    act(() =>
      view.dispatch({ changes: { from: 0, insert: "Hello {{name}}" }, userEvent: "input.type" }),
    );
    expect(docStore.getState().tabs.find((t) => t.id === id)?.content).toBe("Hello {{name}}");
    // The panel follows the active tab's text.
    expect(document.querySelector(".panel .var")?.textContent).toContain("name");
  });

  it("keeps the editor, its history and cursor when the store changes another tab", () => {
    const first = docStore.getState().activeId;
    const view = editorView();
    act(() => view.dispatch({ selection: { anchor: 3, head: 5 } }));
    const depth = undoDepth(view.state);
    expect(depth).toBeGreaterThan(0);
    act(() => {
      const other = docStore.getState().addTab({ content: "other" });
      docStore.getState().setActive(first);
      docStore.getState().updateTab(other, { content: "changed elsewhere" });
      docStore.getState().setVar(other, "x", "1");
    });
    expect(editorView()).toBe(view);
    expect(view.dom.isConnected).toBe(true);
    expect(undoDepth(view.state)).toBe(depth);
    expect(view.state.selection.main).toMatchObject({ anchor: 3, head: 5 });
  });

  it("builds a new editor for another active tab and for a raised rev", () => {
    const s = docStore.getState();
    const first = s.activeId;
    const other = s.tabs.find((t) => t.id !== first && t.open !== false)!.id;
    const before = editorView();
    act(() => docStore.getState().setActive(other));
    const switched = editorView();
    expect(switched).not.toBe(before);
    expect(before.dom.isConnected).toBe(false);
    expect(switched.state.doc.toString()).toBe("changed elsewhere");
    expect(switched.state.selection.main.head).toBe(0);
    act(() => switched.dispatch({ changes: { from: 0, insert: "x" }, userEvent: "input.type" }));
    expect(undoDepth(switched.state)).toBe(1);

    // A sync replacing the tab's text raises its rev: a fresh editor on the stored text.
    act(() => {
      const tabs = docStore
        .getState()
        .tabs.map((t) => (t.id === other ? tabRecord({ ...t, content: "from sync" }) : t));
      docStore.setState({ tabs, rev: { ...docStore.getState().rev, [other]: 1 } });
    });
    const rebuilt = editorView();
    expect(rebuilt).not.toBe(switched);
    expect(rebuilt.state.doc.toString()).toBe("from sync");
    expect(undoDepth(rebuilt.state)).toBe(0);
  });

  it("writes the layout flags at start and opens the project tree on kv:show-tree", () => {
    expect(localStorage.getItem("kv.sideOpen")).toBe("1");
    expect(localStorage.getItem("kv.sideMode")).toBe("blocks");
    act(() => document.querySelector<HTMLButtonElement>(".side-toggle")!.click());
    expect(document.querySelector(".app.side-closed .side-rail")).not.toBeNull();
    expect(localStorage.getItem("kv.sideOpen")).toBe("0");
    act(() => {
      window.dispatchEvent(new Event("kv:show-tree"));
    });
    expect(document.querySelector(".app")!.classList.contains("side-closed")).toBe(false);
    expect(document.querySelector(".sidebar .tree-top")).not.toBeNull();
    const modes = [...document.querySelectorAll(".seg [role=tab]")];
    expect(modes.map((tab) => tab.getAttribute("aria-selected"))).toEqual(["false", "true"]);
    expect([localStorage.getItem("kv.sideOpen"), localStorage.getItem("kv.sideMode")]).toEqual([
      "1",
      "tree",
    ]);
  });
});
