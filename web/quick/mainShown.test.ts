import { afterEach, describe, expect, it, vi } from "vitest";

// Each case gets a fresh module: markMainShown holds its channel for the page's life.
const fresh = async () => {
  vi.resetModules();
  return import("./mainShown");
};
const settled = (promise: Promise<void>) => {
  let done = false;
  void promise.then(() => (done = true));
  return () => done;
};
const turn = () => new Promise((resolve) => setTimeout(resolve, 20));

afterEach(() => vi.useRealTimers());

describe("mainShown", () => {
  it.each([
    ["the main window shows after the quick page asks", false],
    ["the main window showed before the quick page asked", true],
  ])("resolves when %s", async (_, showFirst) => {
    const main = await fresh();
    const quick = await fresh();
    const name = `shown-${showFirst}`;
    if (showFirst) main.markMainShown(name);
    const done = settled(quick.mainShown(60_000, name));
    await turn();
    expect(done()).toBe(showFirst);
    if (!showFirst) main.markMainShown(name);
    await turn();
    expect(done()).toBe(true);
  });

  it("resolves after the wait when no main window says so", async () => {
    vi.useFakeTimers();
    const quick = await fresh();
    const done = settled(quick.mainShown(5000, "nobody"));
    await vi.advanceTimersByTimeAsync(4999);
    expect(done()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done()).toBe(true);
  });
});
