import { describe, expect, it } from "vitest";
import {
  cleanVarName,
  estimateTokens,
  fillVars,
  listVars,
  openVars,
  otherOccurrences,
  suggestVarName,
  touchesVar,
} from "./vars";

describe("listVars", () => {
  it.each([
    ["blanks inside the braces are trimmed", "{{ name }}", ["name"]],
    ["a name without blanks", "{{name}}", ["name"]],
    ["line breaks around the name", "{{\nname\n}}", ["name"]],
    ["a tab and a no-break space around the name", "{{\t name\u00a0}}", ["name"]],
    ["a blank inside the name: no variable", "{{first name}}", []],
    ["empty braces: no variable", "{{}}", []],
    ["letters outside ASCII: no variable", "{{größe}}", []],
    ["single braces: no variable", "{name}", []],
    ["dots, hyphens, underscores and digits are allowed", "{{a.b-c_9}}", ["a.b-c_9"]],
    ["each name once, in order of first appearance", "{{b}} {{a}} {{b}}", ["b", "a"]],
    ["case tells names apart", "{{A}} {{a}}", ["A", "a"]],
    ["triple braces: the inner pair counts", "{{{a}}}", ["a"]],
    ["two variables side by side", "{{a}}{{b}}", ["a", "b"]],
    ["two words: no variable", "{{ a b }}", []],
    ["an ideographic space and a line separator count as blanks", "{{\u3000x\u2028}}", ["x"]],
    ["a blank between the opening braces: no variable", "{ {a}}", []],
    ["an emoji is no name, and the scan goes on after it", "😀{{😀}}{{ok}}", ["ok"]],
  ])("%s: %j gives %j", (_label, text, names) => {
    expect(listVars(text)).toEqual(names);
  });
});

describe("fillVars", () => {
  it.each([
    ["a value replaces the variable with its blanks", "Hi {{ name }}!", { name: "Ana" }, "Hi Ana!"],
    ["a missing value gives nothing", "Hi {{name}}!", {}, "Hi !"],
    ["an empty value gives nothing", "Hi {{name}}!", { name: "" }, "Hi !"],
    ["the outer braces of triple braces stay", "{{{a}}}", { a: "x" }, "{x}"],
    ["a value is not filled in again", "{{a}}", { a: "{{b}}", b: "no" }, "{{b}}"],
    ["replacement patterns in a value are plain text", "{{a}}", { a: "$& $1 $$" }, "$& $1 $$"],
    ["names of object properties have no value", "{{toString}} {{__proto__}}", {}, " "],
    [
      "no variable, so no value even when one is given",
      "{{first name}}",
      { "first name": "x" },
      "{{first name}}",
    ],
    ["every appearance, across line breaks", "a{{\n x \n}}b{{x}}", { x: "1" }, "a1b1"],
  ])("%s: %j with %j gives %j", (_label, text, values, result) => {
    expect(fillVars(text, values)).toBe(result);
  });
});

describe("estimateTokens", () => {
  it.each([
    ["empty text", "", 0],
    ["one character rounds up to a token", "a", 1],
    ["four characters are one token", "abcd", 1],
    ["a fifth character starts the next token", "abcde", 2],
    ["an emoji is two code units", "😀", 1],
    ["three emoji are six code units", "😀😀😀", 2],
  ])("%s: %j gives %i", (_label, text, tokens) => {
    expect(estimateTokens(text)).toBe(tokens);
  });
});

describe("openVars", () => {
  it("counts missing and empty values, not blanks", () => {
    expect(openVars(["a", "b", "c", "d"], { a: "", b: " ", c: "x" })).toEqual(["a", "d"]);
  });
});

describe("touchesVar", () => {
  const text = "Hello {{name}}, see {{ x }}\nnext {{y}} line";
  const at = (s: string) => text.indexOf(s);
  it.each([
    ["ends just before a variable", at("Hello"), at("{{name"), false],
    ["reaches into a variable", at("Hello"), at("name}}"), true],
    ["holds a closing pair", at("}}, see"), at(", see"), true],
    ["holds an opening pair", at("{{ x"), at("{{ x") + 2, true],
    ["inside a variable's name", at("ame}}"), at("me}}"), true],
    ["starts right after a variable", at(", see"), at(" see"), false],
    ["backwards selection into a variable", at("name}}"), at("Hello"), true],
    ["on another line than the variable", at("line"), text.length, false],
    ["empty selection inside a variable", at("ame"), at("ame"), true],
    ["empty selection at a variable's start", at("{{y"), at("{{y"), false],
  ])("%s", (_label, a, b, result) => {
    expect(touchesVar(text, a, b)).toBe(result);
  });

  it("counts offsets in UTF-16 code units", () => {
    const wide = "😀é {{v}} 😀";
    const start = wide.indexOf("{{");
    expect(start).toBe(4);
    expect(touchesVar(wide, 0, start)).toBe(false);
    expect(touchesVar(wide, 0, start + 1)).toBe(true);
    expect(touchesVar(wide, start + 5, wide.length)).toBe(false);
    expect(touchesVar(wide, start + 4, wide.length)).toBe(true);
  });

  it("looks at whole lines from offset 0 when the text starts with a break", () => {
    expect(touchesVar("\n{{a}}", 0, 1)).toBe(false);
    expect(touchesVar("{{a}}\nb", 3, 7)).toBe(true);
  });
});

describe("names for define as variable", () => {
  it.each([
    [
      "letters outside ASCII stay in the suggestion and go when cleaned",
      "Max Müller",
      "max_müller",
      "max_m_ller",
    ],
    [
      "punctuation and runs of blanks become one underscore",
      "  Hello,  World!  ",
      "hello_world",
      "hello_world",
    ],
    ["underscores at the ends go", "__x__", "x", "x"],
    [
      "a long selection is cut at 24 characters",
      "a very long selected text beyond",
      "a_very_long_selected_tex",
      "a_very_long_selected_tex",
    ],
    [
      "a cut that ends in an underscore: cleaning drops it",
      "abcdefghijklmnopqrstuvw yz",
      "abcdefghijklmnopqrstuvw_",
      "abcdefghijklmnopqrstuvw",
    ],
    ["no ASCII letter at all: cleaned to nothing", "日本語 テキスト", "日本語_テキスト", ""],
  ])("%s: %j suggests %j, cleaned %j", (_label, selected, suggestion, cleaned) => {
    expect(suggestVarName(selected)).toBe(suggestion);
    expect(cleanVarName(suggestion)).toBe(cleaned);
  });

  it("cleans a typed answer", () => {
    expect(cleanVarName("  my var!.v-2 ")).toBe("my_var_.v-2");
  });
});

describe("otherOccurrences", () => {
  it.each([
    ["the hits before and after the selected one", "ab ab ab", "ab", 3, [0, 6]],
    ["the selected hit is left out and hits do not overlap", "aaa", "aa", 0, []],
    ["the search resumes after each hit", "aaaa", "aa", 0, [2]],
    ["an empty needle finds nothing", "x", "", 0, []],
  ])("%s: %j / %j from %i", (_label, text, needle, from, hits) => {
    expect(otherOccurrences(text, needle, from)).toEqual(hits);
  });
});
