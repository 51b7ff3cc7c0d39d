// @vitest-environment jsdom
// What the editor draws for linked ranges: marks, badges with their text and changes, the box,
// the toolbar with the warning of a refused edit, and pictures; and that a keystroke away from
// every anchor leaves the marks alone.
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { docStore, newTab, type Anchor, type LibraryItem, type Tab } from "../store";
import { FLASH_MS, REFRESH_MS } from "./behaviour";
import { anchorMarksField, setImageZoomHandler } from "./display";
import { hoverAnchorEffect } from "./field";
import { anchorExtensions } from "./index";

const PICTURE = "data:image/png;base64,iVBORw0KGgo=";
const role = (version: number, content: string): LibraryItem => ({
  id: "b1",
  kind: "snippet",
  title: "Rolle",
  content,
  version,
});
const linked = (from: number, to: number, base: string, srcId = "b1"): Anchor => ({
  id: "a1",
  from,
  to,
  ref: { kind: "block", srcId, title: "Rolle", rev: "1", base },
});

const views: EditorView[] = [];
function editor(tab: Tab, library: LibraryItem[], images = {}) {
  docStore.setState({ tabs: [tab], library, images, activeId: tab.id, ready: true });
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc: tab.content,
      extensions: anchorExtensions(tab.id, tab.anchors),
    }),
  });
  views.push(view);
  return view;
}
const badge = (view: EditorView) => view.dom.querySelector(".ref-badge");
const badgeText = (view: EditorView) => badge(view)?.querySelector(".ref-badge-text")?.textContent;
const buttons = (root: Element | null) =>
  [...(root?.querySelectorAll("button") ?? [])].map((b) => b.textContent);

beforeEach(() => langStore.setState({ lang: "de" }));
afterEach(() => {
  views.splice(0).forEach((view) => view.destroy());
  vi.useRealTimers();
});

describe("badge", () => {
  const text = "Intro\nRole text\nEnd";
  it.each([
    ["a current link has none", [role(1, "Role text")], "Role text", null, []],
    [
      "an outdated one reports the newer version",
      [role(2, "New role")],
      "Role text",
      "Baustein „Rolle“ hat eine neuere Version.",
      ["Aktualisieren", "Änderungen anzeigen", "Ignorieren", "Verknüpfung lösen"],
    ],
    [
      "an outdated one changed here says so",
      [role(2, "New role")],
      "Other text",
      "Baustein „Rolle“ hat eine neuere Version – dein Abschnitt hier ist lokal geändert.",
      ["Aktualisieren", "Änderungen anzeigen", "Ignorieren", "Verknüpfung lösen"],
    ],
    [
      "a missing block offers to restore it",
      [],
      "Role text",
      "Baustein „Rolle“ gibt es hier nicht (mehr). Der Text im Prompt bleibt erhalten.",
      ["Als Baustein wiederherstellen", "Verknüpfung lösen"],
    ],
  ])("%s", (_name, library, base, expected, labels) => {
    const view = editor(
      newTab({ id: "t1", content: text, anchors: [linked(6, 15, base)] }),
      library as LibraryItem[],
    );
    expect(badgeText(view) ?? null).toBe(expected);
    expect(buttons(badge(view))).toEqual(labels);
    const lines = [...view.dom.querySelectorAll(".cm-line.ref-line")];
    expect(lines.map((l) => [l.textContent, l.getAttribute("title")])).toEqual([
      ["Role text", "Baustein: Rolle"],
    ]);
  });

  it("a missing tab source offers to locate it", () => {
    const tab = newTab({
      id: "t1",
      content: "Shared",
      anchors: [
        {
          id: "a1",
          from: 0,
          to: 6,
          ref: { kind: "tab", srcId: "gone", title: "Q", rev: "r", base: "Shared" },
        },
      ],
    });
    const view = editor(tab, []);
    expect(badgeText(view)).toBe(
      "Quelle „Q“ ist nicht geöffnet. Suche die Datei, um Änderungen erkennen zu können.",
    );
    expect(buttons(badge(view))).toEqual(["Quelle suchen…", "Verknüpfung lösen"]);
  });

  it("shows the changes since inserting, or that only the version rose", () => {
    const view = editor(
      newTab({ id: "t1", content: "Role text", anchors: [linked(0, 9, "Role text")] }),
      [role(2, "Role text\nand more")],
    );
    const toggle = badge(view)!.querySelector<HTMLButtonElement>('[data-act="diff"]')!;
    toggle.click();
    const panel = badge(view)!.querySelector(".ref-diff")!;
    expect(toggle.textContent).toBe("Änderungen ausblenden");
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(panel.querySelector(".ref-diff-head")?.textContent).toBe(
      "Änderungen seit dem Einfügen (− entfernt, + neu)",
    );
    expect(
      [...panel.querySelectorAll(".diff-line")].map((r) => r.className + " " + r.textContent),
    ).toEqual(["diff-line same Role text", "diff-line add +and more"]);
    toggle.click();
    expect((panel as HTMLElement).hidden).toBe(true);

    const same = editor(
      newTab({ id: "t2", content: "Role text", anchors: [linked(0, 9, "Role text")] }),
      [role(3, "Role text")],
    );
    badge(same)!.querySelector<HTMLButtonElement>('[data-act="diff"]')!.click();
    expect(badge(same)!.querySelector(".ref-diff-none")?.textContent).toBe(
      "Der Text des Bausteins ist unverändert, nur die Versionsnummer wurde erhöht.",
    );
  });

  it("appears about 250 ms after the block got a new version, and goes with Ignore", () => {
    vi.useFakeTimers();
    const view = editor(
      newTab({ id: "t1", content: "Role text", anchors: [linked(0, 9, "Role text")] }),
      [role(1, "Role text")],
    );
    expect(badge(view)).toBeNull();
    docStore.getState().updateLib("b1", { content: "New", version: 2 });
    expect(badge(view)).toBeNull();
    vi.advanceTimersByTime(REFRESH_MS);
    expect(badgeText(view)).toBe("Baustein „Rolle“ hat eine neuere Version.");
    badge(view)!.querySelector<HTMLButtonElement>('[data-act="ignore"]')!.click();
    expect(badge(view)).toBeNull();
  });

  it("is drawn again in a new language at once", () => {
    const view = editor(
      newTab({ id: "t1", content: "Role text", anchors: [linked(0, 9, "Role text")] }),
      [role(2, "New")],
    );
    langStore.setState({ lang: "en" });
    expect(badgeText(view)).toBe("Block “Rolle” has a newer version.");
  });
});

describe("toolbar and box", () => {
  it("a refused edit shows the warning on the range for 3.5 s", () => {
    vi.useFakeTimers();
    const view = editor(
      newTab({ id: "t1", content: "Intro\nRole text\nEnd", anchors: [linked(6, 15, "Role text")] }),
      [role(1, "Role text")],
    );
    view.dispatch({ changes: { from: 8, insert: "x" }, userEvent: "input.type" });
    const tools = () => view.dom.querySelector(".anc-tools");
    expect(view.state.doc.toString()).toBe("Intro\nRole text\nEnd");
    expect(tools()?.className).toBe("anc-tools anc-flash");
    expect(tools()?.querySelector(".anc-label")?.textContent).toBe(
      "Geschützt – zum Ändern erst die Verknüpfung lösen →",
    );
    expect(tools()?.querySelector(".anc-label")?.getAttribute("role")).toBe("alert");
    expect(buttons(tools())).toEqual(["Verknüpfung lösen", "Entfernen"]);
    expect([...view.dom.querySelectorAll(".cm-line.anc-box")].map((l) => l.className)).toEqual([
      "cm-line ref-line ok anc-box anc-ref anc-top anc-bottom anc-rel",
    ]);
    vi.advanceTimersByTime(FLASH_MS);
    expect(tools()?.className).toBe("anc-tools");
    expect(tools()?.querySelector(".anc-label")?.textContent).toBe("Baustein „Rolle“");
  });

  it.each([
    ["on the first line", "Role text\nEnd", 0, 9, "anc-tools anc-tools-top"],
    [
      "covering part of its line",
      "Intro\nsay Role text\nEnd",
      10,
      19,
      "anc-tools anc-tools-inline",
    ],
    ["covering whole lines", "Intro\nRole text\nEnd", 6, 15, "anc-tools"],
  ])("the toolbar of an anchor %s", (_name, content, from, to, classes) => {
    const view = editor(
      newTab({ id: "t1", content, anchors: [linked(from, to, content.slice(from, to))] }),
      [role(1, content.slice(from, to))],
    );
    view.dispatch({ effects: hoverAnchorEffect.of("a1") });
    expect(view.dom.querySelector(".anc-tools")?.className).toBe(classes);
  });

  it("an image anchor without its picture yet has no marks but is boxed", () => {
    const image: Anchor = { id: "img", from: 6, to: 16 };
    const view = editor(
      newTab({ id: "t1", content: "Intro\nrecognised\nEnd", anchors: [image] }),
      [],
    );
    expect(view.dom.querySelector(".img-line, .img-block")).toBeNull();
    view.dispatch({ selection: { anchor: 8 } });
    expect(view.dom.querySelector(".cm-line.anc-box.anc-img")).not.toBeNull();
    view.dispatch({ effects: hoverAnchorEffect.of("img") });
    expect(buttons(view.dom.querySelector(".anc-tools"))).toEqual([
      "Bild entfernen",
      "Text samt Bild entfernen",
    ]);
  });

  it("a recognised image shows its picture, which zooms on a click", () => {
    const image: Anchor = { id: "img", from: 6, to: 16 };
    const view = editor(
      newTab({ id: "t1", content: "Intro\nrecognised\nEnd", anchors: [image] }),
      [],
      { t1: { img: PICTURE } },
    );
    const zoom = vi.fn();
    setImageZoomHandler(zoom);
    const picture = view.dom.querySelector<HTMLImageElement>(".img-block .img-wrap img")!;
    expect(picture.title).toBe("Originalbild – zum Vergrößern klicken");
    picture.click();
    expect(zoom).toHaveBeenCalledWith(PICTURE);
    setImageZoomHandler(null);
    expect(view.dom.querySelector(".cm-line.img-line")?.getAttribute("title")).toBe(
      "Text aus dem Originalbild",
    );
    view.dom.querySelector<HTMLButtonElement>(".img-remove")!.click();
    expect(view.dom.querySelector(".img-block")).toBeNull();
    expect(view.state.doc.toString()).toBe("Intro\nrecognised\nEnd");
    expect(docStore.getState().images.t1).toEqual({});
  });
});

describe("marks on a keystroke", () => {
  it("are mapped, not built again, when the keystroke reaches no anchor", () => {
    let content = "start\n";
    const anchors: Anchor[] = [];
    for (let k = 0; k < 300; k++) {
      const text = `linked ${k}`;
      anchors.push({ ...linked(content.length, content.length + text.length, text), id: `a${k}` });
      content += text + "\nplain line\n";
    }
    const view = editor(newTab({ id: "t1", content, anchors }), [role(1, "x")]);
    const marks = view.state.field(anchorMarksField);
    const reads = vi.spyOn(docStore, "getState");
    view.dispatch({ changes: { from: 2, insert: "x" }, userEvent: "input.type" });
    // The write-back of the moved anchors reads the store once; marks built again would read
    // it for each of the 300 anchors.
    expect(reads.mock.calls.length).toBeLessThan(3);
    expect(view.state.field(anchorMarksField)).not.toBe(marks);
    expect(view.state.field(anchorMarksField).size).toBe(marks.size);
    reads.mockRestore();
    // A keystroke at an anchor's edge draws its marks again.
    const edge = view.state.doc.toString().indexOf("\nplain");
    view.dispatch({ changes: { from: edge, insert: "\n" }, userEvent: "input" });
    expect(view.state.field(anchorMarksField).size).toBe(marks.size);
  });
});
