// @vitest-environment jsdom
// The toolbar drawn from the editor's state, the format keys, and the context menu's items.
import { history } from "@codemirror/commands";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anchorExtensions } from "../anchors";
import { langStore } from "../i18n/langStore";
import { translate } from "../i18n/translate";
import { docStore, newTab, type Anchor, type Tab, type TreeNode } from "../store";
import { EditorContextMenu } from "./EditorContextMenu";
import { formatKeys } from "./formatCommands";
import { EditorToolbar, type ToolbarActions } from "./Toolbar";

const LINK: Anchor = {
  id: "a1",
  from: 6,
  to: 15,
  ref: { kind: "block", srcId: "b1", title: "Rolle", rev: "1", base: "Role text" },
};
const IMAGE: Anchor = { id: "img", from: 22, to: 26 };
const TEXT = "Intro\nRole text\nplain OCR!\nend";

const views: EditorView[] = [];
function editor(selection: { anchor: number; head?: number }, anchors: Anchor[] = [LINK, IMAGE]) {
  docStore.setState({ tabs: [newTab({ id: "t1", content: TEXT, anchors })], library: [] });
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc: TEXT,
      selection,
      extensions: [history(), anchorExtensions("t1", anchors), formatKeys],
    }),
  });
  views.push(view);
  return view;
}

const actions = (): ToolbarActions => ({
  saveSelection: vi.fn(),
  defineVariable: vi.fn(),
  savePrompt: vi.fn(),
  insertTabReference: vi.fn(),
});

function toolbar(view: EditorView, tabs: Tab[] = [], nodes: TreeNode[] = []) {
  const screen = render(
    <EditorToolbar
      editor={() => view}
      tick={0}
      promptBlank={false}
      activeId="t1"
      tabs={tabs}
      nodes={nodes}
      actions={actions()}
      t={translate}
    />,
  );
  const bar = screen.container.querySelector(".editor-bar")!;
  const format: Record<string, HTMLButtonElement> = Object.fromEntries(
    [...bar.querySelectorAll<HTMLButtonElement>("[data-fmt]")].map((b) => [b.dataset.fmt!, b]),
  );
  const groups = [...bar.querySelectorAll<HTMLElement>(".bar-group")].map((g) => g.dataset.group);
  return { bar, format, groups };
}

beforeEach(() => langStore.setState({ lang: "de" }));
afterEach(() => {
  cleanup();
  views.splice(0).forEach((view) => view.destroy());
});

describe("format buttons", () => {
  it.each([
    ["at the start of a linked range", 6],
    ["at its end", 15],
  ])("are all disabled with the cursor %s", (_name, at) => {
    const { format, groups } = toolbar(editor({ anchor: at }));
    expect(Object.values(format).every((b) => b.disabled)).toBe(true);
    expect(format.bold.title).toBe(
      "Fett – In verknüpften Bausteinen nicht änderbar (Baustein zuerst bearbeiten oder Verknüpfung lösen)",
    );
    // Inside a linked range nothing follows but the dictation's place.
    expect(groups).toEqual(["history", "format"]);
  });

  it("right before a recognised image allow inline formats only", () => {
    const { format } = toolbar(editor({ anchor: 22 }));
    const enabled = Object.entries(format)
      .filter(([, b]) => !b.disabled)
      .map(([kind]) => kind);
    expect(enabled).toEqual(["bold", "italic"]);
    expect(format.bold.title).toBe("Fett (Strg+Alt+B)");
  });

  it("show the active formats and apply theirs", () => {
    const view = editor({ anchor: 18, head: 21 });
    const { format } = toolbar(view);
    fireEvent.click(format.bold);
    expect(view.state.doc.toString()).toBe("Intro\nRole text\npl**ain** OCR!\nend");
    cleanup();
    expect(toolbar(view).format.bold.getAttribute("aria-pressed")).toBe("true");
  });
});

describe("groups", () => {
  it("offer the selection's actions for a non-blank selection", () => {
    const { bar, groups } = toolbar(editor({ anchor: 16, head: 21 }));
    expect(groups).toEqual(["history", "format", "selection"]);
    expect(
      [...bar.querySelectorAll("[data-group=selection] button")].map(
        (b) => (b as HTMLElement).dataset.act,
      ),
    ).toEqual(["saveBlock", "saveTemplate", "makeVar"]);
  });

  it("leave out the variable for a selection over an anchor", () => {
    const { bar } = toolbar(editor({ anchor: 16, head: 24 }));
    expect(bar.querySelector("[data-act=makeVar]")).toBeNull();
  });

  it("list the other tabs with text, closed and filed ones too, as references", () => {
    const tabs = [
      newTab({ id: "t1", content: TEXT }),
      newTab({ id: "t2", title: "Closed", content: "x", open: false }),
      newTab({ id: "t3", title: "Empty", content: "  " }),
      newTab({ id: "t4", title: "Filed", content: "y", nodeId: "n1" }),
    ];
    const nodes: TreeNode[] = [
      { id: "p", parentId: null, kind: "project", name: "Projekt" },
      { id: "n1", parentId: "p", kind: "prompt", name: "", tabId: "t4" },
    ];
    const { bar } = toolbar(editor({ anchor: 0 }), tabs, nodes);
    fireEvent.click(bar.querySelector("[data-act=tabRef]")!);
    const menu = document.querySelector("[data-menu=tabRef]")!;
    expect(menu.querySelector(".menu-title")?.textContent).toBe("Tab als Verweis einfügen");
    expect([...menu.querySelectorAll("[role=menuitem]")].map((b) => b.textContent)).toEqual([
      "Closed",
      "Projekt / Filed",
    ]);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(document.querySelector("[data-menu=tabRef]")).toBeNull();
  });
});

describe("format keys", () => {
  it("apply their format and go no further, even when refused", () => {
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    try {
      const view = editor({ anchor: 18, head: 21 });
      const key = { key: "b", code: "KeyB", ctrlKey: true, altKey: true, bubbles: true };
      view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", key));
      expect(view.state.doc.toString()).toBe("Intro\nRole text\npl**ain** OCR!\nend");
      view.dispatch({ selection: { anchor: 8 } });
      view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", key));
      expect(view.state.doc.toString()).toBe("Intro\nRole text\npl**ain** OCR!\nend");
      expect(seen).not.toHaveBeenCalled();
      // Other keys still reach the window.
      view.contentDOM.dispatchEvent(
        new KeyboardEvent("keydown", { key: "b", ctrlKey: true, bubbles: true }),
      );
      expect(seen).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener("keydown", seen);
    }
  });
});

describe("context menu", () => {
  function open(view: EditorView, writeText = async (_text: string) => {}) {
    return render(
      <EditorContextMenu
        request={{ x: 10, y: 10, view }}
        tick={0}
        close={() => {}}
        saveSelection={() => {}}
        defineVariable={() => {}}
        t={translate}
        clipboard={{ readText: async () => "", writeText }}
      />,
    );
  }
  function menu(view: EditorView) {
    const screen = open(view);
    return [...screen.container.querySelectorAll<HTMLButtonElement>("[data-ctx]")].map(
      (b) => `${b.dataset.ctx}${b.disabled ? " (disabled)" : ""}`,
    );
  }

  it.each([
    [
      "on plain text",
      { anchor: 16, head: 21 },
      ["cut", "copy", "paste", "saveBlock", "saveTemplate", "makeVar"],
    ],
    [
      "over a linked range",
      { anchor: 3, head: 10 },
      [
        "cut (disabled)",
        "copy",
        "paste (disabled)",
        "saveBlock",
        "saveTemplate",
        "makeVar (disabled)",
      ],
    ],
    [
      "inside a linked range",
      { anchor: 7, head: 10 },
      ["cut (disabled)", "copy", "paste (disabled)"],
    ],
  ])("%s", (_name, selection, items) => {
    expect(menu(editor(selection))).toEqual(items);
  });

  it("cuts as the user's deletion, so linked text is protected", async () => {
    const writes: string[] = [];
    const view = editor({ anchor: 16, head: 21 });
    const screen = open(view, async (text) => void writes.push(text));
    fireEvent.click(screen.container.querySelector("[data-ctx=cut]")!);
    expect(writes).toEqual(["plain"]);
    expect(view.state.doc.toString()).toBe("Intro\nRole text\n OCR!\nend");
  });
});
