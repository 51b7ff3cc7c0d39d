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
    ["{{ name }}", ["name"]],
    ["{{name}}", ["name"]],
    ["{{\nname\n}}", ["name"]],
    ["{{\t name\u00a0}}", ["name"]],
    ["{{first name}}", []],
    ["{{}}", []],
    ["{{größe}}", []],
    ["{name}", []],
    ["{{a.b-c_9}}", ["a.b-c_9"]],
    ["{{b}} {{a}} {{b}}", ["b", "a"]],
    ["{{A}} {{a}}", ["A", "a"]],
    ["{{{a}}}", ["a"]],
    ["{{a}}{{b}}", ["a", "b"]],
  ])("%j gives %j", (text, names) => {
    expect(listVars(text)).toEqual(names);
  });
});

describe("fillVars", () => {
  it.each([
    ["Hi {{ name }}!", { name: "Ana" }, "Hi Ana!"],
    ["Hi {{name}}!", {}, "Hi !"],
    ["Hi {{name}}!", { name: "" }, "Hi !"],
    ["{{{a}}}", { a: "x" }, "{x}"],
    ["{{a}}", { a: "{{b}}", b: "no" }, "{{b}}"],
    ["{{a}}", { a: "$& $1 $$" }, "$& $1 $$"],
    ["{{toString}} {{__proto__}}", {}, " "],
    ["{{first name}}", { "first name": "x" }, "{{first name}}"],
    ["a{{\n x \n}}b{{x}}", { x: "1" }, "a1b1"],
  ])("%j with %j gives %j", (text, values, result) => {
    expect(fillVars(text, values)).toBe(result);
  });
});

describe("estimateTokens", () => {
  it.each([
    ["", 0],
    ["a", 1],
    ["abcd", 1],
    ["abcde", 2],
    ["😀", 1],
    ["😀😀😀", 2],
  ])("%j gives %i", (text, tokens) => {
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

  it("looks at whole lines from offset 0 when the text starts with a break", () => {
    expect(touchesVar("\n{{a}}", 0, 1)).toBe(false);
    expect(touchesVar("{{a}}\nb", 3, 7)).toBe(true);
  });
});

describe("names for define as variable", () => {
  it.each([
    ["Max Müller", "max_müller", "max_m_ller"],
    ["  Hello,  World!  ", "hello_world", "hello_world"],
    ["__x__", "x", "x"],
    ["a very long selected text beyond", "a_very_long_selected_tex", "a_very_long_selected_tex"],
    ["abcdefghijklmnopqrstuvw yz", "abcdefghijklmnopqrstuvw_", "abcdefghijklmnopqrstuvw"],
    ["日本語 テキスト", "日本語_テキスト", ""],
  ])("%j suggests %j, cleaned %j", (selected, suggestion, cleaned) => {
    expect(suggestVarName(selected)).toBe(suggestion);
    expect(cleanVarName(suggestion)).toBe(cleaned);
  });

  it("cleans a typed answer", () => {
    expect(cleanVarName("  my var!.v-2 ")).toBe("my_var_.v-2");
  });
});

describe("otherOccurrences", () => {
  it.each([
    ["ab ab ab", "ab", 3, [0, 6]],
    ["aaa", "aa", 0, []],
    ["aaaa", "aa", 0, [2]],
    ["x", "", 0, []],
  ])("%j / %j from %i", (text, needle, from, hits) => {
    expect(otherOccurrences(text, needle, from)).toEqual(hits);
  });
});
