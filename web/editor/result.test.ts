import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { COPIED_MS, copyResult, exportResult, resultText, type ExportDeps } from "./result";

describe("resultText", () => {
  it("fills the variables and keeps blanks around the text", () => {
    expect(resultText({ content: "  {{a}} {{b}}\n", vars: { a: "x" } })).toBe("  x \n");
  });
});

describe("copyResult", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it("sets the copied flag and clears it after each copy's own delay", async () => {
    const flags: boolean[] = [];
    const deps = {
      writeClipboard: vi.fn(async () => {}),
      setCopied: (f: boolean) => flags.push(f),
    };
    await copyResult("text", deps);
    vi.advanceTimersByTime(COPIED_MS / 2);
    await copyResult("text", deps);
    vi.advanceTimersByTime(COPIED_MS / 2);
    expect(flags).toEqual([true, true, false]);
    vi.advanceTimersByTime(COPIED_MS / 2);
    expect(flags).toEqual([true, true, false, false]);
    expect(deps.writeClipboard).toHaveBeenCalledWith("text");
  });

  it("shows nothing when the clipboard refuses", async () => {
    const setCopied = vi.fn();
    await copyResult("x", { writeClipboard: () => Promise.reject(new Error("no")), setCopied });
    vi.runAllTimers();
    expect(setCopied).not.toHaveBeenCalled();
  });
});

describe("exportResult", () => {
  function deps(save: ExportDeps["save"], write: ExportDeps["writeTextFile"] = async () => {}) {
    return {
      save: vi.fn(save),
      writeTextFile: vi.fn(write),
      showError: vi.fn(),
      t: (key: string) => key,
    };
  }

  it("proposes the title with .md and writes the text unchanged to any chosen path", async () => {
    const d = deps(async () => "/tmp/out.txt");
    await exportResult(" result\n", "My prompt", d);
    expect(d.save).toHaveBeenCalledWith({
      defaultPath: "My prompt.md",
      filters: [
        { name: "Markdown", extensions: ["md"] },
        { name: "Text", extensions: ["txt"] },
      ],
    });
    expect(d.writeTextFile).toHaveBeenCalledWith("/tmp/out.txt", " result\n");
    expect(d.showError).not.toHaveBeenCalled();
  });

  it("does nothing when the dialog is cancelled", async () => {
    const d = deps(async () => null);
    await exportResult("x", "t", d);
    expect(d.writeTextFile).not.toHaveBeenCalled();
    expect(d.showError).not.toHaveBeenCalled();
  });

  it.each([
    ["the dialog", () => Promise.reject("dialog broke"), async () => {}, "dialog broke"],
    ["the write", async () => "/p", () => Promise.reject("disk full"), "disk full"],
  ])("reports a failure of %s", async (_label, save, write, error) => {
    const d = deps(save, write);
    await exportResult("x", "t", d);
    expect(d.showError).toHaveBeenCalledWith("file.saveFailed", error);
  });
});
