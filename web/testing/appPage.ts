/** What a test of the whole page in jsdom needs around it: no starter dialog and layout stubs. */
import { cleanup } from "@testing-library/react";
import { afterAll, beforeAll, vi } from "vitest";

/** jsdom has no layout; CodeMirror measures through these. */
export function setUpAppPage() {
  beforeAll(() => {
    localStorage.setItem("kv.starter", "done");
    vi.spyOn(console, "error").mockImplementation(() => {});
    Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect = () => new DOMRect();
    Element.prototype.scrollIntoView ??= () => {};
  });
  afterAll(() => {
    cleanup();
    vi.restoreAllMocks();
  });
}
