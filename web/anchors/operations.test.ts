// @vitest-environment jsdom
// The operations on linked ranges in a real editor bound to the document store.
import { history, redo, undo } from "@codemirror/commands";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bridge } from "../bridge/bridge";
import { editorViews } from "../editor/liveEditors";
import { langStore } from "../i18n/langStore";
import { docStore, newTab, type Anchor, type LibraryItem, type Tab } from "../store";
import { contentRev } from "./contentRev";
import { anchorsField } from "./field";
import {
  anchorExtensions,
  applyToBlockUses,
  ignoreAnchor,
  insertLinked,
  linkRange,
  refStatus,
  removeImageAnchor,
  removeLinkedText,
  repointTabRefs,
  restoreLinkedBlock,
  unlinkAnchor,
  updateAnchor,
} from "./index";

const PICTURE = "data:image/png;base64,AAAA";
const block = (version: number, content = "Role text"): LibraryItem => ({
  id: "b1",
  kind: "snippet",
  title: "Rolle",
  content,
  version,
});
const blockRef = (base: string, rev = "1") => ({
  kind: "block" as const,
  srcId: "b1",
  title: "Rolle",
  rev,
  base,
});

const views: EditorView[] = [];

function seed(tabs: Tab[], library: LibraryItem[] = [block(1)], images = {}) {
  docStore.setState({ tabs, library, images, activeId: tabs[0]?.id ?? "", ready: true });
}

function editor(tab: Tab, selection = 0) {
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc: tab.content,
      selection: { anchor: selection },
      extensions: [history(), anchorExtensions(tab.id, tab.anchors)],
    }),
  });
  views.push(view);
  editorViews.set(tab.id, view);
  return view;
}

const stored = (id = "t1") => docStore.getState().tabs.find((t) => t.id === id)!;
const ranges = (view: EditorView) => view.state.field(anchorsField).map((a) => [a.from, a.to]);
const snapshot = (view: EditorView) => ({
  text: view.state.doc.toString(),
  anchors: view.state.field(anchorsField),
  store: stored().anchors,
  library: docStore.getState().library,
});

beforeEach(() => langStore.setState({ lang: "de" }));
afterEach(() => {
  views.splice(0).forEach((view) => view.destroy());
  editorViews.clear();
  vi.restoreAllMocks();
});

describe("insertLinked", () => {
  it.each([
    ["in the middle of a line", "ab|cd", "Block", "ab\nBlock\ncd", [3, 8], 9],
    ["at the start of a line", "|cd", "Block", "Block\ncd", [0, 5], 6],
    ["before a line break", "ab|\ncd", "Block", "ab\nBlock\ncd", [3, 8], 9],
    ["ending with a line break, at the end", "ab\n|", "Block\n", "ab\nBlock\n", [3, 9], 9],
    ["into an empty text", "|", "Block", "Block\n", [0, 5], 6],
  ])("%s", (_name, marked, text, result, range, cursor) => {
    const at = marked.indexOf("|");
    const tab = newTab({ id: "t1", content: marked.replace("|", "") });
    seed([tab]);
    const view = editor(tab, at);
    insertLinked(view, { kind: "block", srcId: "b1", title: "Rolle", rev: "1" }, text);
    expect(view.state.doc.toString()).toBe(result);
    expect(ranges(view)).toEqual([range]);
    expect(view.state.selection.main.head).toBe(cursor);
    expect(stored().anchors).toEqual([
      { id: expect.any(String), from: range[0], to: range[1], ref: blockRef(text) },
    ]);
  });

  it("inserts nothing for an empty text", () => {
    const tab = newTab({ id: "t1", content: "ab" });
    seed([tab]);
    const view = editor(tab, 1);
    const before = snapshot(view);
    insertLinked(view, { kind: "block", srcId: "b1", title: "Rolle", rev: "1" }, "");
    expect(snapshot(view)).toEqual(before);
  });
});

describe("refusals leave text and ranges as they were", () => {
  const linkedTab = () =>
    newTab({
      id: "t1",
      content: "intro\nRole text\nouter",
      anchors: [{ id: "a1", from: 6, to: 15, ref: blockRef("Role text") }],
    });

  it.each<[string, (view: EditorView) => unknown]>([
    ["linkRange over a linked range", (view) => linkRange(view, 0, 8, blockRef("x"))],
    ["linkRange of an empty range", (view) => linkRange(view, 3, 3, blockRef("x"))],
    ["updateAnchor of a current link", (view) => updateAnchor(view, "nope")],
    ["ignoreAnchor of a missing source", (view) => ignoreAnchor(view, "a1")],
    ["unlinkAnchor of an unknown id", (view) => unlinkAnchor(view, "nope")],
    ["removeLinkedText of an unknown id", (view) => removeLinkedText(view, "nope")],
    ["removeImageAnchor of an unknown id", (view) => removeImageAnchor(view, "nope")],
    ["restoreLinkedBlock of a present block", () => restoreLinkedBlock(blockRef("other", "7"))],
  ])("%s", async (name, run) => {
    const tab = linkedTab();
    seed([tab], name.includes("missing") ? [] : [block(1)]);
    const view = editor(tab, 2);
    const before = snapshot(view);
    expect(await run(view)).not.toBe(true);
    expect(snapshot(view)).toEqual(before);
  });

  it("an update the user declines changes nothing", async () => {
    const tab = linkedTab();
    seed([tab], [block(2, "New role")]);
    const view = editor(tab);
    view.dispatch({ changes: { from: 6, to: 15, insert: "My role\n" }, userEvent: "input.paste" });
    const ask = vi.spyOn(bridge, "ask").mockResolvedValue(false);
    const before = snapshot(view);
    await updateAnchor(view, "a1");
    expect(ask).toHaveBeenCalledWith(expect.stringContaining("Trotzdem aktualisieren?"), {
      title: "Aktualisieren",
      kind: "warning",
    });
    expect(snapshot(view)).toEqual(before);
  });

  it("an update whose question fails counts as no", async () => {
    const tab = linkedTab();
    seed([tab], [block(2, "New role")]);
    const view = editor(tab);
    view.dispatch({ changes: { from: 6, to: 15, insert: "Mine" }, userEvent: "input.paste" });
    vi.spyOn(bridge, "ask").mockRejectedValue(new Error("no dialog"));
    const before = snapshot(view);
    await updateAnchor(view, "a1");
    expect(snapshot(view)).toEqual(before);
  });
});

describe("operations", () => {
  it("linkRange puts the selection on lines of its own and links exactly it", () => {
    const tab = newTab({ id: "t1", content: "before middle after" });
    seed([tab]);
    const view = editor(tab);
    expect(linkRange(view, 7, 13, { kind: "block", srcId: "b1", title: "Rolle", rev: "1" })).toBe(
      true,
    );
    expect(view.state.doc.toString()).toBe("before \nmiddle\n after");
    expect(ranges(view)).toEqual([[8, 14]]);
    expect(view.state.field(anchorsField)[0].ref?.base).toBe("middle");
  });

  it("update replaces the text by the source and records its revision", async () => {
    const tab = newTab({
      id: "t1",
      content: "intro\nRole text\nouter",
      anchors: [{ id: "a1", from: 6, to: 15, ref: { ...blockRef("Role text"), ignored: "2" } }],
    });
    seed([tab], [block(3, "A longer role text")]);
    const view = editor(tab);
    expect(refStatus(view.state.field(anchorsField)[0].ref!)).toBe("outdated");
    await updateAnchor(view, "a1");
    expect(view.state.doc.toString()).toBe("intro\nA longer role text\nouter");
    expect(view.state.field(anchorsField)).toEqual([
      {
        id: "a1",
        from: 6,
        to: 24,
        ref: { kind: "block", srcId: "b1", title: "Rolle", rev: "3", base: "A longer role text" },
      },
    ]);
    expect(refStatus(view.state.field(anchorsField)[0].ref!)).toBe("ok");
  });

  it("ignore hides the notice until the next version", () => {
    const tab = newTab({
      id: "t1",
      content: "Role text",
      anchors: [{ id: "a1", from: 0, to: 9, ref: blockRef("Role text") }],
    });
    seed([tab], [block(2)]);
    const view = editor(tab);
    ignoreAnchor(view, "a1");
    const ref = () => view.state.field(anchorsField)[0].ref!;
    expect(ref().ignored).toBe("2");
    expect(refStatus(ref())).toBe("ok");
    docStore.setState({ library: [block(3)] });
    expect(refStatus(ref())).toBe("outdated");
  });

  it("a tab link is outdated when the source's text changes, current again when it returns", () => {
    const source = newTab({ id: "src", title: "Quelle", content: "shared", path: "/p/a.kvdoc" });
    const ref = {
      kind: "tab" as const,
      srcId: "src",
      srcPath: "/p/a.kvdoc",
      title: "Quelle",
      rev: contentRev("shared"),
      base: "shared",
    };
    seed([source]);
    expect(refStatus(ref)).toBe("ok");
    docStore.getState().updateTab("src", { title: "Renamed" });
    expect(refStatus(ref)).toBe("ok");
    docStore.getState().updateTab("src", { content: "changed" });
    expect(refStatus(ref)).toBe("outdated");
    docStore.getState().updateTab("src", { content: "shared" });
    expect(refStatus(ref)).toBe("ok");
    // Gone by id, found again by its file path.
    seed([newTab({ id: "other", content: "shared", path: "/p/a.kvdoc" })]);
    expect(refStatus(ref)).toBe("ok");
    seed([newTab({ id: "other", content: "shared" })]);
    expect(refStatus(ref)).toBe("missing");
  });

  it("unlink keeps the text; a recognised image keeps its anchor and picture", () => {
    const tab = newTab({
      id: "t1",
      content: "one two",
      anchors: [
        { id: "a1", from: 0, to: 3, ref: blockRef("one") },
        { id: "a2", from: 4, to: 7, ref: blockRef("two") },
      ],
    });
    seed([tab], [block(1)], { t1: { a2: PICTURE } });
    const view = editor(tab);
    unlinkAnchor(view, "a1");
    unlinkAnchor(view, "a2");
    expect(view.state.doc.toString()).toBe("one two");
    expect(stored().anchors).toEqual([{ id: "a2", from: 4, to: 7 }]);
    expect(docStore.getState().images.t1).toEqual({ a2: PICTURE });
  });

  it("Ctrl+Z after removing a linked text brings back the text with its link", () => {
    const anchor: Anchor = { id: "a1", from: 6, to: 15, ref: blockRef("Role text") };
    const tab = newTab({ id: "t1", content: "intro\nRole text\nouter", anchors: [anchor] });
    seed([tab]);
    const view = editor(tab);
    view.dispatch({ changes: { from: 0, insert: "x" }, userEvent: "input.type" });
    removeLinkedText(view, "a1");
    expect(view.state.doc.toString()).toBe("xintro\n\nouter");
    expect(stored().anchors).toEqual([]);
    undo(view);
    expect(view.state.doc.toString()).toBe("xintro\nRole text\nouter");
    expect(stored().anchors).toEqual([{ ...anchor, from: 7, to: 16 }]);
    // The typing before it is a step of its own.
    redo(view);
    expect(stored().anchors).toEqual([]);
    undo(view);
    undo(view);
    expect(view.state.doc.toString()).toBe("intro\nRole text\nouter");
    expect(stored().anchors).toEqual([anchor]);
  });

  it.each([
    ["removing the text and the image", (view: EditorView) => removeLinkedText(view, "img")],
    ["removing the image", (view: EditorView) => removeImageAnchor(view, "img")],
  ])("Ctrl+Z after %s brings back the picture", (_name, remove) => {
    const image: Anchor = { id: "img", from: 0, to: 10 };
    const tab = newTab({ id: "t1", content: "recognised\nrest", anchors: [image] });
    seed([tab], [], { t1: { img: PICTURE } });
    const view = editor(tab);
    remove(view);
    expect(docStore.getState().images.t1).toEqual({});
    undo(view);
    expect(view.state.doc.toString()).toBe("recognised\nrest");
    expect(stored().anchors).toEqual([image]);
    expect(docStore.getState().images.t1).toEqual({ img: PICTURE });
  });

  it("Ctrl+Z after an edit that cut an image anchor short gives it its range back", () => {
    const image: Anchor = { id: "img", from: 0, to: 10 };
    const tab = newTab({ id: "t1", content: "recognised text", anchors: [image] });
    seed([tab], [], { t1: { img: PICTURE } });
    const view = editor(tab);
    view.dispatch({ changes: { from: 5, to: 15 }, userEvent: "delete.selection" });
    expect(ranges(view)).toEqual([[0, 5]]);
    undo(view);
    expect(ranges(view)).toEqual([[0, 10]]);
  });

  it("restoring a missing block re-creates it from the link", () => {
    seed([newTab({ id: "t1" })], []);
    const ref = blockRef("Stored text", "4");
    expect(refStatus(ref)).toBe("missing");
    restoreLinkedBlock(ref);
    expect(docStore.getState().library).toEqual([
      { id: "b1", kind: "snippet", title: "Rolle", content: "Stored text", version: 4 },
    ]);
    expect(refStatus(ref)).toBe("ok");
    seed([newTab({ id: "t1" })], []);
    restoreLinkedBlock(blockRef("x", "oops"));
    expect(docStore.getState().library[0].version).toBe(1);
  });

  it("applyToBlockUses updates a tab without editor through the store", async () => {
    const tab = newTab({
      id: "t1",
      content: "A Role text B Role text",
      anchors: [
        { id: "a1", from: 2, to: 11, ref: blockRef("Role text") },
        { id: "a2", from: 14, to: 23, ref: { ...blockRef("Role text"), ignored: "2" } },
      ],
    });
    seed([tab], [block(2, "New")]);
    await applyToBlockUses("t1", "b1", "update");
    expect(stored().content).toBe("A New B Role text");
    expect(stored().anchors).toEqual([
      { id: "a1", from: 2, to: 5, ref: { ...blockRef("New", "2") } },
      { id: "a2", from: 8, to: 17, ref: { ...blockRef("Role text"), ignored: "2" } },
    ]);
  });

  it("applyToBlockUses asks before discarding a local change and skips on no", async () => {
    const tab = newTab({
      id: "t1",
      content: "Mine",
      anchors: [{ id: "a1", from: 0, to: 4, ref: blockRef("Role text") }],
    });
    seed([tab], [block(2, "New")]);
    vi.spyOn(bridge, "ask").mockResolvedValue(false);
    await applyToBlockUses("t1", "b1", "update");
    expect(stored()).toBe(tab);
    await applyToBlockUses("t1", "b1", "ignore");
    expect(stored().anchors[0].ref?.ignored).toBe("2");
  });

  it("repointTabRefs gives tab links a new source id and path, in a live editor too", () => {
    const tabRef = {
      kind: "tab" as const,
      srcId: "old",
      title: "Q",
      rev: "r",
      base: "x",
    };
    const tab = newTab({
      id: "t1",
      content: "x y",
      anchors: [
        { id: "a1", from: 0, to: 1, ref: tabRef },
        { id: "a2", from: 2, to: 3, ref: blockRef("y") },
      ],
    });
    seed([tab]);
    repointTabRefs("t1", "old", "new", "/p/q.kvdoc");
    expect(stored().anchors[0].ref).toEqual({ ...tabRef, srcId: "new", srcPath: "/p/q.kvdoc" });
    expect(stored().anchors[1]).toBe(tab.anchors[1]);
    const view = editor(stored());
    repointTabRefs("t1", "new", "newer", undefined);
    expect(view.state.field(anchorsField)[0].ref).toEqual({ ...tabRef, srcId: "newer" });
  });
});
