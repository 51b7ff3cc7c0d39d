// @vitest-environment jsdom
import { undo } from "@codemirror/commands";
import { history } from "@codemirror/commands";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defineVariable, type DefineVariableDeps } from "./defineVariable";
import { fillVars } from "./vars";

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

function editor(doc: string, from: number, to: number) {
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc,
      selection: { anchor: from, head: to },
      extensions: history(),
    }),
  });
  views.push(view);
  return view;
}

function deps(patch: Partial<DefineVariableDeps> = {}) {
  const vars: Record<string, string> = {};
  const d = {
    tabId: "t1",
    promptText: vi.fn(async (_label: string, initial: string) => initial),
    ask: vi.fn(async () => true),
    overlapsAnchor: vi.fn((_state: EditorState, _from: number, _to: number) => false),
    setVar: vi.fn((_tab: string, name: string, value: string) => void (vars[name] = value)),
    t: (key: string, v?: Readonly<Record<string, string | number>>) =>
      v ? `${key}:${JSON.stringify(v)}` : key,
    ...patch,
  };
  return { d, vars };
}

describe("defineVariable", () => {
  it("turns the selection into a variable whose value keeps the result unchanged", async () => {
    const text = "Dear Max Müller, hello.";
    const view = editor(text, 5, 15);
    const { d, vars } = deps();
    await defineVariable(view, d);
    expect(d.promptText).toHaveBeenCalledWith("var.name", "max_müller");
    expect(d.ask).not.toHaveBeenCalled();
    expect(view.state.doc.toString()).toBe("Dear {{max_m_ller}}, hello.");
    expect(vars).toEqual({ max_m_ller: "Max Müller" });
    expect(fillVars(view.state.doc.toString(), vars)).toBe(text);
  });

  it("replaces the other occurrences outside linked ranges in one undo step", async () => {
    const text = "ab x ab y ab z ab";
    const view = editor(text, 5, 7); // the second "ab"
    const { d } = deps({
      overlapsAnchor: vi.fn((_s: EditorState, from: number) => from === 10), // third "ab" linked
    });
    await defineVariable(view, d);
    expect(d.ask).toHaveBeenCalledWith('var.replaceAll:{"count":2}', {
      title: "var.replaceTitle",
      kind: "info",
      okLabel: "var.replaceYes",
      cancelLabel: "var.replaceNo",
    });
    expect(view.state.doc.toString()).toBe("{{ab}} x {{ab}} y ab z {{ab}}");
    undo(view);
    expect(view.state.doc.toString()).toBe(text);
  });

  it.each<[string, Partial<DefineVariableDeps>, string]>([
    ["replaces only the selection on no", { ask: vi.fn(async () => false) }, "a {{a}} a"],
    ["counts a failing question as no", { ask: () => Promise.reject(new Error("x")) }, "a {{a}} a"],
  ])("%s", async (_label, patch, result) => {
    const view = editor("a a a", 2, 3);
    await defineVariable(view, deps(patch).d);
    expect(view.state.doc.toString()).toBe(result);
  });

  it.each<[string, string, number, number, Partial<DefineVariableDeps>]>([
    ["a blank selection", "a   b", 1, 4, {}],
    ["a selection touching a variable", "x {{name}}", 0, 4, {}],
    ["a selection in a linked range", "linked", 0, 6, { overlapsAnchor: () => true }],
    ["a cancelled name", "word", 0, 4, { promptText: async () => null }],
    ["a name without usable characters", "word", 0, 4, { promptText: async () => "äöü" }],
  ])("changes nothing for %s", async (_label, text, from, to, patch) => {
    const view = editor(text, from, to);
    const { d } = deps(patch);
    await defineVariable(view, d);
    expect(view.state.doc.toString()).toBe(text);
    expect(d.setVar).not.toHaveBeenCalled();
  });

  it("stops when the text changed or the editor went away during a question", async () => {
    const edited = editor("word and word", 0, 4);
    await defineVariable(
      edited,
      deps({
        ask: async () => {
          edited.dispatch({ changes: { from: 13, insert: "!" } });
          return true;
        },
      }).d,
    );
    expect(edited.state.doc.toString()).toBe("word and word!");

    const gone = editor("word", 0, 4);
    const { d } = deps({
      promptText: async () => {
        gone.destroy();
        return "word";
      },
    });
    await defineVariable(gone, d);
    expect(gone.state.doc.toString()).toBe("word");
    expect(d.setVar).not.toHaveBeenCalled();
  });

  it("leaves out a hit that overlaps the selection", async () => {
    const view = editor("aaa", 1, 3);
    const { d } = deps({ promptText: async () => "v" });
    await defineVariable(view, d);
    expect(d.ask).not.toHaveBeenCalled();
    expect(view.state.doc.toString()).toBe("a{{v}}");
  });
});
