// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { createEditorSettingsStore } from "./settings";
import { installWheelZoom } from "./zoom";

let remove = () => {};
afterEach(() => {
  remove();
  document.body.innerHTML = "";
});

describe("installWheelZoom", () => {
  it("zooms one step per Ctrl-wheel event over the editor only", () => {
    document.body.innerHTML = '<div class="editor"><p id="in"></p></div><div id="out"></div>';
    const store = createEditorSettingsStore(null);
    remove = installWheelZoom(window, store);
    const wheel = (id: string, init: WheelEventInit) => {
      const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
      document.getElementById(id)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(wheel("in", { ctrlKey: true, deltaY: -3 })).toBe(true);
    expect(store.getState().size).toBe(15);
    expect(wheel("in", { metaKey: true, deltaY: 0, deltaX: 5 })).toBe(true);
    expect(store.getState().size).toBe(14);
    expect(wheel("in", { deltaY: -3 })).toBe(false);
    expect(wheel("out", { ctrlKey: true, deltaY: -3 })).toBe(false);
    expect(store.getState().size).toBe(14);
  });
});
