// @vitest-environment jsdom
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CARET_REST_MS, restingCaret } from "./restingCaret";

afterEach(() => {
  vi.useRealTimers();
});

describe("restingCaret", () => {
  it("stops the blink after a pause and starts it again on the next change", () => {
    vi.useFakeTimers();
    const view = new EditorView({
      state: EditorState.create({ doc: "abc", extensions: [restingCaret()] }),
    });
    const resting = () => view.dom.classList.contains("cm-caretResting");
    vi.advanceTimersByTime(CARET_REST_MS - 1);
    expect(resting()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(resting()).toBe(true);
    view.dispatch({ selection: { anchor: 1 } });
    expect(resting()).toBe(false);
    vi.advanceTimersByTime(CARET_REST_MS / 2);
    view.dispatch({ changes: { from: 0, insert: "x" } });
    vi.advanceTimersByTime(CARET_REST_MS - 1);
    expect(resting()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(resting()).toBe(true);
    view.destroy();
    expect(vi.getTimerCount()).toBe(0);
  });
});
