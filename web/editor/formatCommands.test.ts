// The formats the toolbar shows as pressed, read from the editor's state.
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { editorActiveFormats } from "./formatCommands";
import { INLINE_SYNTAX_LIMIT } from "./markdownLimits";

const pressed = (line: string, at: number) =>
  [...editorActiveFormats(EditorState.create({ doc: line, selection: { anchor: at } }))].sort();

describe("editorActiveFormats", () => {
  const filler = (length: number) => "w".repeat(length);
  it.each([
    ["a line the Markdown parse reads", INLINE_SYNTAX_LIMIT, ["bold", "h1"]],
    ["a line too long for it", INLINE_SYNTAX_LIMIT + 1, ["h1"]],
  ])("bold under the cursor on %s", (_what, length, expected) => {
    const start = "# **bold** ";
    expect(pressed(start + filler(length - start.length), 5)).toEqual(expected);
  });
});
