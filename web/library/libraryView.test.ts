import { describe, expect, it } from "vitest";
import { item, link, tab } from "../testing/docFixture";
import type { LibFolder } from "../store";
import { libraryView, rowDrop, usedIdsSelector, type Entry, type ViewInput } from "./libraryView";

const folders: LibFolder[] = [
  { id: "f1", name: "Eins", open: false },
  { id: "f2", name: "Zwei" },
];
const library = [
  item("a", { title: "Alpha", folderId: "f1" }),
  item("b", { title: "Beta", folderId: "f2" }),
  item("c", { title: "Gamma", projectIds: ["P"] }),
  item("d", { title: "Delta" }),
  item("e", { title: "Epsilon", folderId: "f2", projectIds: ["Q"] }),
];

const input = (fields: Partial<ViewInput> = {}): ViewInput => ({
  library,
  folders,
  activeProjectId: null,
  mode: "here",
  search: "",
  menuItemId: null,
  ...fields,
});

/** The entries as short labels: headers with their counts, rows with their ids. */
const shape = (entries: Entry[]) =>
  entries.map((e) =>
    e.kind === "folder"
      ? `${e.folder.id}:${e.count}`
      : e.kind === "ungrouped"
        ? `none:${e.count}`
        : e.item.id,
  );

describe("libraryView", () => {
  it("lists open folders with their rows, a collapsed one as its header, then the ungrouped", () => {
    const view = libraryView(input({ mode: "all" }));
    expect(shape(view.entries)).toEqual(["f1:1", "f2:2", "b", "e", "none:2", "c", "d"]);
    expect(view.rowIds).toEqual(["b", "e", "c", "d"]);
  });

  it("without folders is one flat list; with folders and no ungrouped item the header shows 0", () => {
    expect(shape(libraryView(input({ folders: [], mode: "all" })).entries)).toEqual([
      "a",
      "b",
      "c",
      "d",
      "e",
    ]);
    const filed = library.filter((i) => i.folderId);
    expect(shape(libraryView(input({ library: filed, mode: "all" })).entries)).toEqual([
      "f1:1",
      "f2:2",
      "b",
      "e",
      "none:0",
    ]);
  });

  it("a search lists matches of collapsed folders and hides folders without one", () => {
    const view = libraryView(input({ search: "  ALP ", mode: "all" }));
    expect(shape(view.entries)).toEqual(["f1:1", "a", "none:0"]);
    // Titles only, never the text.
    expect(libraryView(input({ search: "text" })).noMatch).toBe(true);
    expect(libraryView(input({ library: [], search: "x" })).noMatch).toBe(false);
  });

  it("in mode here lists unlimited items and those of the active project", () => {
    expect(shape(libraryView(input()).entries)).toEqual(["f1:1", "f2:1", "b", "none:1", "d"]);
    expect(shape(libraryView(input({ activeProjectId: "P" })).entries)).toEqual([
      "f1:1",
      "f2:1",
      "b",
      "none:2",
      "c",
      "d",
    ]);
    // A row whose menu is open stays while the menu limits it elsewhere.
    expect(libraryView(input({ menuItemId: "e" })).rowIds).toContain("e");
  });

  it("counts an item of a folder that is gone as one without folder", () => {
    const view = libraryView(input({ library: [item("x", { folderId: "gone" })], folders }));
    expect(shape(view.entries)).toEqual(["f1:0", "f2:0", "none:1", "x"]);
  });
});

describe("rowDrop", () => {
  const list = [
    item("a", { folderId: "f" }),
    item("b", { folderId: "f" }),
    item("c", { folderId: "f" }),
    item("d"),
    item("e"),
  ];
  it.each([
    [
      "down within a folder onto the next row: just after it",
      "a",
      "b",
      { folderId: "f", beforeId: "c" },
    ],
    ["down onto the last item", "d", "e", { folderId: null, beforeId: null }],
    ["up within a folder: just before it", "c", "a", { folderId: "f", beforeId: "a" }],
    ["into another folder: before the row", "a", "d", { folderId: null, beforeId: "d" }],
    ["up into another folder", "e", "b", { folderId: "f", beforeId: "b" }],
  ])("%s", (_name, dragged, target, expected) => {
    expect(rowDrop(list, dragged, target)).toEqual(expected);
  });
  it("on itself does nothing", () => {
    expect(rowDrop(list, "a", "a")).toBeNull();
  });
});

describe("usedIdsSelector", () => {
  it("answers the same set while the linked blocks stay the same", () => {
    const select = usedIdsSelector();
    const first = select([tab("t", { anchors: [link("a1", "b1")] })]);
    expect([...first]).toEqual(["b1"]);
    expect(select([tab("t", { content: "typed", anchors: [link("a1", "b1", "1", 2, 3)] })])).toBe(
      first,
    );
    expect([...select([tab("t")])]).toEqual([]);
  });
});
