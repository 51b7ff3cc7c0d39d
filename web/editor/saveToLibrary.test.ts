// @vitest-environment jsdom
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anchorExtensions } from "../anchors";
import { anchorsField } from "../anchors/field";
import { langStore } from "../i18n/langStore";
import { translate } from "../i18n/translate";
import { docStore, newTab, type Anchor, type LibraryItem } from "../store";
import {
  insertTabReference,
  savePromptToLibrary,
  saveSelectionToLibrary,
  suggestItemName,
  type LibrarySaveDeps,
} from "./saveToLibrary";

const views: EditorView[] = [];
function editor(content: string, from: number, to: number, anchors: Anchor[] = []) {
  docStore.setState({
    tabs: [newTab({ id: "t1", content, anchors })],
    library: [],
    activeId: "t1",
  });
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc: content,
      selection: { anchor: from, head: to },
      extensions: anchorExtensions("t1", anchors),
    }),
  });
  views.push(view);
  return view;
}

function deps(name: string | null, link: boolean | Error) {
  const added: Partial<LibraryItem>[] = [];
  const d: LibrarySaveDeps = {
    promptText: vi.fn(async () => name),
    ask: vi.fn(async () => {
      if (link instanceof Error) throw link;
      return link;
    }),
    addLib: (fields) => {
      added.push(fields);
      return { id: "new-block", kind: "snippet", title: "", content: "", version: 1, ...fields };
    },
    t: translate,
  };
  return { d, added };
}

beforeEach(() => langStore.setState({ lang: "de" }));
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

describe("suggestItemName", () => {
  it.each([
    ["## " + "x".repeat(60), "x".repeat(40) + "…"],
    ["\n\n  > - **Role** text\nmore", "Role** text"],
    ["   \n", ""],
    ["a".repeat(39) + "  bcd", "a".repeat(39) + "…"],
  ])("%j gives %j", (text, name) => expect(suggestItemName(text)).toBe(name));
});

describe("saveSelectionToLibrary", () => {
  it("saves a block and links the selection when the user says so", async () => {
    const view = editor("before middle after", 7, 13);
    const { d, added } = deps("Mitte", true);
    await saveSelectionToLibrary(view, "snippet", "Tab", d);
    expect(d.promptText).toHaveBeenCalledWith("Name des Bausteins:", "middle");
    expect(added).toEqual([{ kind: "snippet", title: "Mitte", content: "middle" }]);
    expect(d.ask).toHaveBeenCalledWith(
      expect.stringContaining("Baustein „Mitte“ wurde angelegt."),
      {
        title: "Baustein angelegt",
        kind: "info",
        okLabel: "Verknüpfen",
        cancelLabel: "Nur speichern",
      },
    );
    expect(view.state.doc.toString()).toBe("before \nmiddle\n after");
    expect(
      view.state.field(anchorsField).map((a) => [a.from, a.to, a.ref?.srcId, a.ref?.rev]),
    ).toEqual([[8, 14, "new-block", "1"]]);
  });

  it.each([
    ["the user keeps it unlinked", false],
    ["the question cannot be shown", new Error("no dialog")],
  ])("keeps the text unlinked when %s", async (_name, answer) => {
    const view = editor("before middle after", 7, 13);
    const { d, added } = deps("Mitte", answer);
    await saveSelectionToLibrary(view, "snippet", "Tab", d);
    expect(added).toHaveLength(1);
    expect(view.state.doc.toString()).toBe("before middle after");
    expect(view.state.field(anchorsField)).toEqual([]);
  });

  it("does not link a text that changed while the question was open", async () => {
    const view = editor("before middle after", 7, 13);
    const { d } = deps("Mitte", true);
    d.ask = async () => {
      view.dispatch({ changes: { from: 8, insert: "X" } });
      return true;
    };
    await saveSelectionToLibrary(view, "snippet", "Tab", d);
    expect(view.state.field(anchorsField)).toEqual([]);
  });

  it("never links a template, nor offers to link a selection over an anchor", async () => {
    const template = editor("before middle after", 7, 13);
    const first = deps("Vorlage", true);
    await saveSelectionToLibrary(template, "template", "Tab", first.d);
    expect(first.d.ask).not.toHaveBeenCalled();
    expect(first.added[0].kind).toBe("template");

    const overlapping = editor("before middle after", 0, 13, [{ id: "img", from: 7, to: 13 }]);
    const second = deps("Block", true);
    await saveSelectionToLibrary(overlapping, "snippet", "Tab", second.d);
    expect(second.d.ask).not.toHaveBeenCalled();
    expect(second.added).toHaveLength(1);
  });

  it("stops on a blank selection or a cancelled name", async () => {
    const blank = deps("x", true);
    await saveSelectionToLibrary(editor("a   b", 1, 4), "snippet", "Tab", blank.d);
    expect(blank.d.promptText).not.toHaveBeenCalled();
    const cancelled = deps(null, true);
    await saveSelectionToLibrary(editor("abc", 0, 3), "snippet", "Tab", cancelled.d);
    expect(cancelled.added).toEqual([]);
  });
});

describe("savePromptToLibrary", () => {
  it("saves the whole prompt under the tab's title when nothing is selected", async () => {
    const view = editor("# Prompt\ntext", 2, 2);
    const { d, added } = deps("Ganz", true);
    await savePromptToLibrary(
      view,
      { title: "Mein Tab", content: "# Prompt\ntext" },
      "template",
      d,
    );
    expect(d.promptText).toHaveBeenCalledWith("Name der Vorlage:", "Mein Tab");
    expect(added).toEqual([{ kind: "template", title: "Ganz", content: "# Prompt\ntext" }]);
    expect(d.ask).not.toHaveBeenCalled();
  });

  it("saves the selection instead when there is one", async () => {
    const view = editor("# Prompt\ntext", 9, 13);
    const { d, added } = deps("Teil", false);
    await savePromptToLibrary(view, { title: "Mein Tab", content: "# Prompt\ntext" }, "snippet", d);
    expect(added).toEqual([{ kind: "snippet", title: "Teil", content: "text" }]);
  });
});

describe("insertTabReference", () => {
  it("inserts the other tab's text linked to that tab", () => {
    const view = editor("mine", 4, 4);
    insertTabReference(
      view,
      newTab({ id: "src", title: "Quelle", content: "shared\n", path: "/a.kvdoc" }),
    );
    expect(view.state.doc.toString()).toBe("mine\nshared\n");
    expect(view.state.field(anchorsField)[0].ref).toMatchObject({
      kind: "tab",
      srcId: "src",
      srcPath: "/a.kvdoc",
      title: "Quelle",
      base: "shared\n",
    });
  });
});
