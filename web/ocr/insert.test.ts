// @vitest-environment jsdom
// Pasted pictures in a real editor bound to the document store, with the engine and the
// encoder replaced by promises the test settles.
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { anchorExtensions, anchorsField } from "../anchors";
import { flashAnchorField } from "../anchors/field";
import { editorViews } from "../editor/liveEditors";
import { docStore, newTab, type Anchor, type Tab } from "../store";
import {
  insertImageWithOcr,
  OCR_FAILED,
  OCR_NOTHING,
  OCR_PLACEHOLDER,
  type OcrServices,
} from "./insert";
import { imageFilesOf } from "./transfer";

const P = OCR_PLACEHOLDER;
const PICTURE = "data:image/webp;base64,UklG";
const views: EditorView[] = [];

// jsdom measures no text; the editor scrolls the placeholder into view on its next frame.
Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** Services whose every call waits for the test's answer, in call order. */
function services() {
  const texts: ReturnType<typeof deferred<string>>[] = [];
  const pictures: ReturnType<typeof deferred<string>>[] = [];
  const used: OcrServices = {
    recognize: vi.fn(() => (texts.push(deferred<string>()), texts.at(-1)!.promise)),
    scale: vi.fn(() => (pictures.push(deferred<string>()), pictures.at(-1)!.promise)),
  };
  return { used, texts, pictures };
}

function editor(tab: Tab, selection: EditorSelection | number) {
  docStore.setState({ tabs: [tab], images: {}, activeId: tab.id, ready: true });
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc: tab.content,
      selection: typeof selection === "number" ? { anchor: selection } : selection,
      extensions: [anchorExtensions(tab.id, tab.anchors)],
    }),
  });
  views.push(view);
  editorViews.set(tab.id, view);
  return view;
}

const image = new File(["png"], "shot.png", { type: "image/png" });
const text = (view: EditorView) => view.state.doc.toString();
const ranges = (view: EditorView) => view.state.field(anchorsField).map((a) => [a.from, a.to]);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const stored = () => docStore.getState();

afterEach(() => {
  views.splice(0).forEach((view) => view.destroy());
  editorViews.clear();
  vi.restoreAllMocks();
});

describe("the placeholder", () => {
  it.each([
    ["in the middle of a line", "abc|def", `abc\n${P}\ndef`, 4, 4 + 22],
    ["at the start of a line", "abc\n|def", `abc\n${P}\ndef`, 4, 4 + 22],
    ["before a line break that is there", "abc|\nx", `abc\n${P}\n\nx`, 4, 4 + 22],
    ["in an empty text", "|", `${P}\n`, 0, 22],
  ])("%s", (_name, marked, result, start, cursor) => {
    const view = editor(
      newTab({ id: "t1", content: marked.replace("|", "") }),
      marked.indexOf("|"),
    );
    void insertImageWithOcr(view, image, "t1", () => {}, services().used);
    expect(text(view)).toBe(result);
    expect(ranges(view)).toEqual([[start, start + 21]]);
    expect(view.state.selection.main.head).toBe(cursor);
    expect(stored().tabs[0].anchors).toEqual([
      { id: expect.any(String), from: start, to: start + 21 },
    ]);
  });

  it("replaces a selection", () => {
    const view = editor(
      newTab({ id: "t1", content: "one two three" }),
      EditorSelection.create([EditorSelection.range(4, 8)]),
    );
    void insertImageWithOcr(view, image, "t1", () => {}, services().used);
    expect(text(view)).toBe(`one \n${P}\nthree`);
  });
});

describe("the recognised text", () => {
  it.each([
    ["text", "Fehler 42\nabgebrochen", "Fehler 42\nabgebrochen"],
    ["nothing", "", OCR_NOTHING],
  ])("%s takes the placeholder's place, with the picture above it", async (_n, read, shown) => {
    const view = editor(newTab({ id: "t1", content: "ab" }), 1);
    const busy: number[] = [];
    const engine = services();
    const done = insertImageWithOcr(view, image, "t1", (d) => busy.push(d), engine.used);
    expect(busy).toEqual([1]);
    engine.pictures[0].resolve(PICTURE);
    await settle();
    const id = view.state.field(anchorsField)[0].id;
    expect(stored().images).toEqual({ t1: { [id]: PICTURE } });
    engine.texts[0].resolve(read);
    await done;
    expect(busy).toEqual([1, -1]);
    expect(text(view)).toBe(`a\n${shown}\nb`);
    expect(view.state.field(anchorsField)).toEqual([{ id, from: 2, to: 2 + shown.length }]);
    // The engine reads the picture as it came, not the scaled copy.
    expect(engine.used.recognize).toHaveBeenCalledWith(image);
  });

  it("a failing engine gives the failure text; a failing encoder only loses the picture", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const view = editor(newTab({ id: "t1", content: "" }), 0);
    const busy: number[] = [];
    const engine = services();
    const done = insertImageWithOcr(view, image, "t1", (d) => busy.push(d), engine.used);
    engine.pictures[0].reject(new Error("cannot decode"));
    engine.texts[0].reject(new Error("engine gone"));
    await done;
    expect(text(view)).toBe(`${OCR_FAILED}\n`);
    expect(ranges(view)).toEqual([[0, OCR_FAILED.length]]);
    expect(stored().images).toEqual({});
    expect(busy).toEqual([1, -1]);
  });

  it("two pictures stand on consecutive lines and each gets its own text", async () => {
    const view = editor(newTab({ id: "t1", content: "x" }), 1);
    let busy = 0;
    let most = 0;
    const count = (d: number) => ((busy += d), (most = Math.max(most, busy)));
    const engine = services();
    const first = insertImageWithOcr(view, image, "t1", count, engine.used);
    const second = insertImageWithOcr(view, image, "t1", count, engine.used);
    expect(text(view)).toBe(`x\n${P}\n${P}\n`);
    engine.texts[1].resolve("zwei");
    engine.texts[0].resolve("eins");
    await Promise.all([first, second]);
    expect(text(view)).toBe("x\neins\nzwei\n");
    expect(ranges(view)).toEqual([
      [2, 6],
      [7, 11],
    ]);
    expect([most, busy]).toEqual([2, 0]);
  });

  it("is dropped, with the picture, when the user deleted the placeholder", async () => {
    const view = editor(newTab({ id: "t1", content: "ab" }), 2);
    const engine = services();
    const done = insertImageWithOcr(view, image, "t1", () => {}, engine.used);
    const [anchor] = view.state.field(anchorsField);
    view.dispatch({ changes: { from: anchor.from, to: anchor.to + 1 }, userEvent: "delete" });
    engine.pictures[0].resolve(PICTURE);
    engine.texts[0].resolve("spät");
    await done;
    expect(text(view)).toBe("ab\n");
    expect(stored().images).toEqual({});
  });

  it("text typed inside the placeholder is replaced", async () => {
    const view = editor(newTab({ id: "t1", content: "" }), 0);
    const engine = services();
    const done = insertImageWithOcr(view, image, "t1", () => {}, engine.used);
    view.dispatch({ changes: { from: 5, insert: "zzz" }, userEvent: "input.type" });
    engine.texts[0].resolve("Ergebnis");
    await done;
    expect(text(view)).toBe("Ergebnis\n");
  });

  it("goes to the stored tab when its editor is gone", async () => {
    const view = editor(newTab({ id: "t1", content: "ab" }), 2);
    const engine = services();
    const done = insertImageWithOcr(view, image, "t1", () => {}, engine.used);
    // The tab was left: its text and anchors are in the store, its editor is gone.
    const anchors = view.state.field(anchorsField) as Anchor[];
    docStore.getState().updateTab("t1", { content: text(view), anchors });
    view.destroy();
    engine.texts[0].resolve("Text");
    await done;
    expect(stored().tabs[0].content).toBe("ab\nText\n");
    expect(stored().tabs[0].anchors).toEqual([{ id: anchors[0].id, from: 3, to: 7 }]);
  });
});

describe("beside a linked range", () => {
  const linked = (content: string, from: number, to: number) =>
    newTab({
      id: "t1",
      content,
      anchors: [
        {
          id: "l1",
          from,
          to,
          ref: {
            kind: "block",
            srcId: "b1",
            title: "Rolle",
            rev: "1",
            base: content.slice(from, to),
          },
        },
      ],
    });

  it.each([
    ["the cursor inside it", 9, 9],
    ["a selection reaching into it", 2, 8],
  ])("%s: refused as typing there is, nothing written", (_name, from, to) => {
    const view = editor(linked("intro\nlinked text\nend", 6, 17), EditorSelection.single(from, to));
    const busy = vi.fn();
    void insertImageWithOcr(view, image, "t1", busy, services().used);
    expect(text(view)).toBe("intro\nlinked text\nend");
    expect(ranges(view)).toEqual([[6, 17]]);
    expect(busy).not.toHaveBeenCalled();
    expect(view.state.field(flashAnchorField)).toBe("l1");
  });

  it.each([
    ["right after it, at its line's end", 17, `intro\nlinked text\n${P}\n\nend`, [6, 17]],
    ["at its start, on a line of its own", 6, `intro\n${P}\nlinked text\nend`, [28, 39]],
  ])("%s: the placeholder goes outside it", (_name, at, result, range) => {
    const view = editor(linked("intro\nlinked text\nend", 6, 17), at);
    void insertImageWithOcr(view, image, "t1", () => {}, services().used);
    expect(text(view)).toBe(result);
    expect(view.state.field(anchorsField).find((a) => a.id === "l1")).toMatchObject({
      from: range[0],
      to: range[1],
    });
  });
});

describe("imageFilesOf", () => {
  const png = new File(["a"], "a.png", { type: "image/png" });
  const jpeg = new File(["b"], "b.jpg", { type: "image/jpeg" });
  const note = new File(["c"], "c.txt", { type: "text/plain" });
  const transfer = (files: File[], items: File[] = []) =>
    ({
      files,
      items: items.map((file) => ({ kind: "file", getAsFile: () => file })),
    }) as unknown as DataTransfer;

  it.each([
    ["no data", null, []],
    ["images among other files, in their order", transfer([png, note, jpeg]), [png, jpeg]],
    ["only other files", transfer([note]), []],
    ["a picture listed only as an item", transfer([], [note, png]), [png]],
  ])("%s", (_name, data, expected) => expect(imageFilesOf(data)).toEqual(expected));
});
