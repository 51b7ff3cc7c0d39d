// @vitest-environment jsdom
// The file flows against the real document store, with the host's dialogs and files faked.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bridge } from "../bridge/bridge";
import { langStore } from "../i18n/langStore";
import { docStore, newTab, type AnchorRef, type Tab } from "../store";
import { treeNode } from "../testing/treeNodes";
import { exportProject, importProjectFile } from "./projectFiles";
import { exportPromptFile, locateSource, openFiles, openPath } from "./promptFiles";

const ID = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const PICTURE = "data:image/webp;base64,UklG";
const prompt = (fields: Record<string, unknown> = {}) =>
  JSON.stringify({
    format: "kavrin",
    version: 1,
    id: ID(1),
    title: "T",
    content: "Hello",
    ...fields,
  });
const tabRef = (srcId: string, srcPath?: string): AnchorRef => ({
  kind: "tab",
  srcId,
  srcPath,
  title: "Source",
  rev: "r",
  base: "He",
});

let files: Map<string, string>;
let written: [string, string][];
let messages: string[];

function seed(tabs: Tab[], activeId = tabs[0].id) {
  docStore.setState({ tabs, activeId, images: {}, nodes: [], library: [], ready: true });
}

beforeEach(() => {
  langStore.setState({ lang: "en" });
  files = new Map();
  written = [];
  messages = [];
  vi.spyOn(bridge, "readTextFile").mockImplementation(async (path) => {
    const text = files.get(String(path));
    if (text === undefined) throw `cannot read ${String(path)}`;
    return text;
  });
  vi.spyOn(bridge, "writeTextFile").mockImplementation(async (path, text) => {
    written.push([String(path), text]);
  });
  vi.spyOn(bridge, "message").mockImplementation(async (text) => (messages.push(text), "OK"));
});
afterEach(() => vi.restoreAllMocks());

const state = () => docStore.getState();
const titles = () => state().tabs.map((t) => `${t.title}${t.open === false ? " (closed)" : ""}`);

describe("openPath", () => {
  it("replaces an untouched new tab and takes the file's id and pictures", async () => {
    seed([newTab({ id: "blank", title: "Untitled" })]);
    files.set(
      "/d/Plan.v2.kvdoc",
      prompt({
        anchors: [{ id: ID(2), from: 0, to: 2 }],
        images: { [ID(2)]: PICTURE },
        vars: { a: "1" },
      }),
    );
    const id = await openPath("/d/Plan.v2.kvdoc", true);
    expect(id).toBe(ID(1));
    expect(state().tabs).toEqual([
      newTab({
        id: ID(1),
        title: "Plan.v2",
        content: "Hello",
        vars: { a: "1" },
        anchors: [{ id: ID(2), from: 0, to: 2 }],
        path: "/d/Plan.v2.kvdoc",
      }),
    ]);
    expect(state().activeId).toBe(ID(1));
    expect(state().images).toEqual({ [ID(1)]: { [ID(2)]: PICTURE } });
    // Open already: that tab again, nothing read.
    expect(await openPath("/d/Plan.v2.kvdoc", true)).toBe(ID(1));
    expect(bridge.readTextFile).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["text", { content: " " }],
    ["anchors", { anchors: [{ id: "a", from: 0, to: 1 }], content: "" }],
    ["a path", { path: "/d/other.md" }],
  ])("keeps an active tab with %s", async (_name, fields) => {
    seed([newTab({ id: "kept", ...fields })]);
    files.set("/d/notes.txt", "plain text");
    const id = await openPath("/d/notes.txt", true);
    expect(state().tabs.map((t) => t.id)).toEqual(["kept", id]);
    expect(state().tabs[1]).toMatchObject({
      title: "notes",
      content: "plain text",
      path: "/d/notes.txt",
    });
  });

  it("gives a new id when a tab, even a closed one, holds the file's id; without activating", async () => {
    seed([newTab({ id: "a", content: "x" }), newTab({ id: ID(1), open: false, content: "old" })]);
    files.set("/d/p.kvdoc", prompt());
    const id = await openPath("/d/p.kvdoc", false);
    expect(id).not.toBe(ID(1));
    expect(state().activeId).toBe("a");
  });

  it("a file that is not a prompt file adds nothing", async () => {
    seed([newTab({ id: "a" })]);
    files.set("/d/p.kvdoc", "{}");
    await expect(openPath("/d/p.kvdoc", true)).rejects.toThrow("Not a Kavrin file.");
    expect(state().tabs.map((t) => t.id)).toEqual(["a"]);
  });
});

describe("openFiles", () => {
  it("takes every chosen file in order; a refused one reports and the next goes on", async () => {
    seed([newTab({ id: "a", content: "x" })]);
    const project = JSON.stringify({
      format: "kavrin-project",
      version: 1,
      nodes: [{ id: "P", parentId: null, kind: "project", name: "Proj" }],
    });
    files.set("/d/proj.kvproj", project);
    files.set("/d/one.md", "one");
    files.set("/d/bad.kvdoc", JSON.stringify({ format: "other" }));
    files.set("/d/two.kvdoc", prompt({ id: ID(5) }));
    vi.spyOn(bridge, "open").mockResolvedValue([
      "/d/proj.kvproj",
      "/d/one.md",
      "/d/bad.kvdoc",
      "/d/gone.md",
      "/d/two.kvdoc",
    ]);
    const shown = vi.fn();
    window.addEventListener("kv:show-tree", shown);
    await openFiles();
    window.removeEventListener("kv:show-tree", shown);
    expect(state().nodes.map((n) => n.name)).toEqual(["Proj"]);
    expect(shown).toHaveBeenCalledTimes(1);
    expect(titles()).toEqual(["Untitled", "one", "two"]);
    expect(messages).toEqual([
      "“bad.kvdoc” could not be opened.\n\nError: Not a Kavrin file.",
      "“gone.md” could not be opened.\n\ncannot read /d/gone.md",
    ]);
  });

  it("asks once per missing source and searches them on yes", async () => {
    seed([newTab({ id: "a", content: "x" })]);
    files.set(
      "/d/p.kvdoc",
      prompt({
        content: "Hello Hello Hello",
        anchors: [
          { id: ID(2), from: 0, to: 2, ref: tabRef("s1") },
          { id: ID(3), from: 6, to: 8, ref: tabRef("s2", "/d/src.kvdoc") },
          { id: ID(4), from: 12, to: 14, ref: tabRef("s1") },
        ],
      }),
    );
    files.set("/d/src.kvdoc", prompt({ id: ID(9) }));
    vi.spyOn(bridge, "open").mockResolvedValueOnce(["/d/p.kvdoc"]).mockResolvedValueOnce(null);
    const ask = vi.spyOn(bridge, "ask").mockResolvedValue(true);
    await openFiles();
    expect(ask).toHaveBeenCalledWith(
      "“p.kvdoc” refers to 2 other file(s) that are not open:\n\n" +
        "• Source (war nicht gespeichert)\n• Source (/d/src.kvdoc)\n\n" +
        "Search now to open the complete file with all references?",
      { title: "Sources missing", kind: "warning", okLabel: "Search now", cancelLabel: "Later" },
    );
    // s1 had no path: its dialog was cancelled. s2 opened from its path, without activating.
    const opened = state().tabs.find((t) => t.id === ID(1))!;
    expect(opened.anchors.map((a) => a.ref?.srcId)).toEqual(["s1", ID(9), "s1"]);
    expect(state().activeId).toBe(ID(1));
  });
});

describe("locateSource", () => {
  it("asks for the file when the remembered path cannot be opened, then re-points the links", async () => {
    seed([
      newTab({
        id: "t",
        content: "He",
        anchors: [{ id: ID(2), from: 0, to: 2, ref: tabRef("s", "/etc/shadow") }],
      }),
    ]);
    files.set("/d/found.kvdoc", prompt({ id: ID(8) }));
    const open = vi.spyOn(bridge, "open").mockResolvedValue("/d/found.kvdoc");
    expect(await locateSource("t", tabRef("s", "/etc/shadow"))).toBe(true);
    expect(open).toHaveBeenCalledWith(
      expect.objectContaining({
        title: "Locate source: “Source”",
        defaultPath: "/etc/shadow",
        multiple: false,
      }),
    );
    expect(state().tabs[0].anchors[0].ref).toMatchObject({
      srcId: ID(8),
      srcPath: "/d/found.kvdoc",
    });
    expect(state().activeId).toBe("t");
    expect(messages).toEqual([]);
  });

  it("a file that cannot be opened reports and re-points nothing", async () => {
    seed([newTab({ id: "t" })]);
    vi.spyOn(bridge, "open").mockResolvedValue("/d/missing.kvdoc");
    expect(await locateSource("t", tabRef("s"))).toBe(false);
    expect(messages).toEqual(["The source could not be opened.\n\ncannot read /d/missing.kvdoc"]);
  });
});

describe("exporting", () => {
  it.each([
    ["no extension", "/d/out", "/d/out.kvdoc", true],
    ["upper-case prompt file", "/d/out.KVDOC", "/d/out.KVDOC", true],
    ["Markdown", "/d/out.md", "/d/out.md", false],
  ])("%s", async (_name, chosen, path, json) => {
    seed([newTab({ id: ID(1), title: "Kept", autoTitle: true, content: "Body" })]);
    const save = vi.spyOn(bridge, "save").mockResolvedValue(chosen);
    await exportPromptFile();
    expect(save.mock.calls[0][0]?.defaultPath).toBe("Untitled.kvdoc");
    expect(written).toHaveLength(1);
    expect(written[0][0]).toBe(path);
    expect(json ? JSON.parse(written[0][1]).title : written[0][1]).toBe(json ? "Kept" : "Body");
  });

  it("a failed write says so", async () => {
    seed([newTab({ id: "t" })]);
    vi.spyOn(bridge, "save").mockResolvedValue("/d/x.kvdoc");
    vi.mocked(bridge.writeTextFile).mockRejectedValue("disk full");
    await exportPromptFile();
    expect(messages).toEqual(["The file could not be saved.\n\ndisk full"]);
  });

  it("a project proposes its name, and a missing project says so", async () => {
    seed([newTab({ id: "t", nodeId: "n" })]);
    docStore.setState({
      nodes: [
        treeNode("", null, "project", { id: "P", name: "" }),
        treeNode("n", "P", "prompt", { tabId: "t" }),
      ],
    });
    const save = vi.spyOn(bridge, "save").mockResolvedValue("/d/p");
    await exportProject("P");
    expect(save.mock.calls[0][0]?.defaultPath).toBe(".kvproj");
    expect(written[0][0]).toBe("/d/p.kvproj");
    await exportProject("nope");
    expect(messages).toEqual([
      "The project could not be exported.\n\nError: Projekt nicht gefunden",
    ]);
  });
});

describe("importing a project", () => {
  it.each([
    ["not JSON", "{", "The project file is damaged or incomplete."],
    ["a prompt file", prompt(), "Not a Kavrin project file."],
    [
      "a newer version",
      JSON.stringify({ format: "kavrin-project", version: 2 }),
      "The file comes from a newer version.",
    ],
    [
      "no root",
      JSON.stringify({ format: "kavrin-project", version: 1, nodes: [] }),
      "The project file is damaged or incomplete.",
    ],
    ["unreadable", undefined, "cannot read /d/p.kvproj"],
    ["too large", "x".repeat(64 * 1024 * 1024 + 1), "The file is too large (at most 64 MB)."],
  ])("%s: one message, the store untouched", async (_name, text, reason) => {
    seed([newTab({ id: "t" })]);
    if (text !== undefined) files.set("/d/p.kvproj", text);
    const before = state();
    await importProjectFile("/d/p.kvproj");
    expect(messages).toEqual([`The project could not be imported.\n\n${reason}`]);
    expect(state().tabs).toBe(before.tabs);
    expect(state().nodes).toBe(before.nodes);
  });
});
