import { beforeEach, describe, expect, it } from "vitest";
import { langStore } from "../i18n/langStore";
import { newTab, type Anchor } from "../store";
import { fileBaseName, fileStem, isPromptFilePath, withExtension } from "./paths";
import { parsePromptFile, promptFileText } from "./promptFile";

const ID = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const PICTURE = "data:image/webp;base64,UklG";
const ref = { kind: "block" as const, srcId: "b1", title: "Rolle", rev: "2", base: "Rolle" };

beforeEach(() => langStore.setState({ lang: "en" }));

describe("names of files", () => {
  it.each([
    ["/home/a/Report.final.md", "Report.final.md", "Report.final"],
    ["C:\\docs\\notes.txt", "notes.txt", "notes"],
    ["/home/a/.profile", ".profile", ""],
    ["/home/a/ends.", "ends.", "ends."],
    ["plain", "plain", "plain"],
  ])("%s", (path, base, stem) => {
    expect(fileBaseName(path)).toBe(base);
    expect(fileStem(path)).toBe(stem);
  });

  it.each([
    ["/a/prompt", "/a/prompt.kvdoc"],
    ["/a/prompt.md", "/a/prompt.md"],
    ["/a.b/prompt", "/a.b/prompt.kvdoc"],
    ["/a/prompt.", "/a/prompt..kvdoc"],
  ])("extension for %s", (path, result) => expect(withExtension(path, "kvdoc")).toBe(result));

  it("knows prompt files in any letter case", () => {
    expect([
      isPromptFilePath("/a/x.KVDOC"),
      isPromptFilePath("/a/x.md"),
      isPromptFilePath(""),
    ]).toEqual([true, false, false]);
  });
});

describe("a prompt file", () => {
  const tab = newTab({
    id: ID(1),
    title: "Stored title",
    autoTitle: true,
    content: "Linked\nScreenshot text\nplain",
    vars: { sprache: "Go" },
    anchors: [
      { id: ID(2), from: 0, to: 6, ref },
      { id: ID(3), from: 7, to: 22 },
      { id: ID(4), from: 23, to: 28 },
    ],
    path: "/somewhere/opened.kvdoc",
    nodeId: "n1",
  });
  const images = { [ID(1)]: { [ID(3)]: PICTURE } };

  it("writes the tab's own fields, the anchors worth keeping and their pictures", () => {
    const text = promptFileText(tab, "/x/a.KVDOC", images);
    expect(text).toBe(
      JSON.stringify(
        {
          format: "kavrin",
          version: 1,
          id: ID(1),
          title: "Stored title",
          content: tab.content,
          vars: { sprache: "Go" },
          anchors: [
            { id: ID(2), from: 0, to: 6, ref },
            { id: ID(3), from: 7, to: 22 },
          ],
          images: { [ID(3)]: PICTURE },
        },
        null,
        2,
      ),
    );
  });

  it("to another ending is the bare text", () => {
    expect(promptFileText(tab, "/x/a.md", images)).toBe(tab.content);
  });

  it("comes back as it was written", () => {
    const parsed = parsePromptFile(promptFileText(tab, "/x/a.kvdoc", images));
    expect(parsed).toEqual({
      format: "kavrin",
      version: 1,
      id: ID(1),
      title: "Stored title",
      content: tab.content,
      vars: { sprache: "Go" },
      anchors: tab.anchors.slice(0, 2),
      images: { [ID(3)]: PICTURE },
    });
  });
});

describe("reading", () => {
  const file = (fields: Record<string, unknown>) =>
    JSON.stringify({ format: "kavrin", version: 1, content: "0123456789", ...fields });

  it.each([
    ["not JSON", "{", /JSON|Unexpected|Expected/],
    ["a list", "[1]", "Not a Kavrin file."],
    [
      "another format",
      JSON.stringify({ format: "kavrin-project", version: 1 }),
      "Not a Kavrin file.",
    ],
    ["no version", JSON.stringify({ format: "kavrin" }), "The file comes from a newer version."],
    ["a version as text", file({ version: "1" }), "The file comes from a newer version."],
    ["a newer version", file({ version: 2 }), "The file comes from a newer version."],
  ])("%s is refused", (_name, text, error) => {
    expect(() => parsePromptFile(text)).toThrow(error);
  });

  it.each([0, -3, 0.5])("version %s passes", (version) => {
    expect(parsePromptFile(file({ version })).version).toBe(version);
  });

  it("fills in what is missing and turns numbers into text", () => {
    expect(parsePromptFile(JSON.stringify({ format: "kavrin", version: 1 }))).toMatchObject({
      title: "Untitled",
      content: "",
      vars: {},
      anchors: [],
      images: {},
    });
    expect(parsePromptFile(file({ title: 42, content: true }))).toMatchObject({
      title: "42",
      content: "true",
    });
    expect(parsePromptFile(file({ title: { a: 1 }, content: [1] }))).toMatchObject({
      title: "Untitled",
      content: "",
    });
  });

  it("keeps only anchors inside the text with a picture or a complete source", () => {
    const anchors: unknown[] = [
      { id: ID(1), from: 0, to: 11, ref }, // beyond the text
      { id: ID(2), from: 0.5, to: 3, ref }, // fractional
      { id: ID(3), from: 1, to: 3 }, // neither source nor picture
      { id: ID(4), from: 2, to: 4, ref: { ...ref, rev: 2 } }, // broken source, has a picture
      { id: ID(5), from: 4, to: 4, ref }, // empty
      { id: "__proto__", from: 0, to: 2, ref }, // an id the application never writes
      { id: ID(6), from: 5, to: 9, ref: { ...ref, kind: "tab", srcPath: "/a.kvdoc" } },
      "text",
      null,
    ];
    const images = {
      [ID(4)]: PICTURE,
      [ID(9)]: PICTURE,
      [ID(8)]: "javascript:1",
      ["__proto__"]: PICTURE,
    };
    const parsed = parsePromptFile(file({ anchors, images }));
    expect(parsed.anchors).toEqual([
      { id: ID(4), from: 2, to: 4 },
      { id: ID(6), from: 5, to: 9, ref: { ...ref, kind: "tab", srcPath: "/a.kvdoc" } },
    ]);
    // Pictures pass on their own, whether or not an anchor keeps them.
    expect(parsed.images).toEqual({ [ID(4)]: PICTURE, [ID(9)]: PICTURE });
  });

  it("takes an id only in the form the application writes, and never touches a prototype", () => {
    expect(parsePromptFile(file({ id: ID(7) })).id).toBe(ID(7));
    expect(parsePromptFile(file({ id: "../../x" })).id).toBeUndefined();
    expect(parsePromptFile(file({ id: 7 })).id).toBeUndefined();
    const hostile =
      '{"format":"kavrin","version":1,"vars":{"__proto__":{"polluted":"yes"},"a":"1","b":2}}';
    const parsed = parsePromptFile(hostile);
    expect(parsed.vars).toEqual({ a: "1" });
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    const own = parsePromptFile('{"format":"kavrin","version":1,"vars":{"__proto__":"x"}}');
    expect(Object.getPrototypeOf(own.vars)).toBe(Object.prototype);
    expect(Object.hasOwn(own.vars, "__proto__")).toBe(true);
  });

  it("keeps anchors in the order written, overlapping or not", () => {
    const anchors: Anchor[] = [
      { id: ID(1), from: 3, to: 6, ref },
      { id: ID(2), from: 0, to: 5, ref },
    ];
    expect(parsePromptFile(file({ anchors })).anchors).toEqual(anchors);
  });
});
