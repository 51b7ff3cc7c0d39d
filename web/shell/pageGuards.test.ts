// @vitest-environment jsdom
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installPageGuards } from "./pageGuards";

let remove = () => {};
beforeAll(() => {
  document.body.innerHTML = `
    <div class="cm-editor"><div class="cm-content"><span id="line">text</span></div>
      <div class="cm-gutters" id="gutter"></div></div>
    <input id="field" /><textarea id="area"></textarea>
    <div contenteditable="true"><b id="editable">x</b></div>
    <div contenteditable="false"><b id="fixed">x</b></div>
    <button id="button">b</button>`;
  remove = installPageGuards(document);
});
afterAll(() => remove());

describe("page guards", () => {
  it.each([
    ["line", true],
    ["gutter", false],
    ["field", true],
    ["area", true],
    ["editable", true],
    ["fixed", false],
    ["button", false],
  ])("the web view's context menu on #%s: %s", (id, shown) => {
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.getElementById(id)!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(!shown);
  });

  it.each([
    ["Ctrl+P", { key: "p", ctrlKey: true }, true],
    ["Ctrl+P with Caps Lock", { key: "P", ctrlKey: true }, true],
    ["Command+P", { key: "p", metaKey: true }, true],
    ["Ctrl+Shift+P stays free", { key: "P", ctrlKey: true, shiftKey: true }, false],
    ["Ctrl+Alt+P stays free", { key: "p", ctrlKey: true, altKey: true }, false],
    ["a plain p is typed", { key: "p" }, false],
    ["another Ctrl key", { key: "o", ctrlKey: true }, false],
  ])("%s: print suppressed %s", (_label, init, prevented) => {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    document.getElementById("field")!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(prevented);
  });
});
