// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Update } from "../bridge/bridge";
import { langStore } from "../i18n/langStore";

const host = vi.hoisted(() => ({
  version: vi.fn<() => Promise<string>>(),
  updaterCheck: vi.fn<() => Promise<Update | null>>(),
  fetchText: vi.fn<(url: string) => Promise<string>>(),
  openUrl: vi.fn<(url: string) => Promise<void>>(async () => {}),
  flush: vi.fn<() => Promise<boolean>>(async () => true),
}));

vi.mock("../bridge/bridge", async (original) => ({
  ...(await original<typeof import("../bridge/bridge")>()),
  appVersion: host.version,
  bridge: {
    updaterCheck: host.updaterCheck,
    fetchText: host.fetchText,
    openUrl: host.openUrl,
  },
}));
vi.mock("../store", async (original) => ({
  ...(await original<typeof import("../store")>()),
  flushSaves: host.flush,
}));

const { AboutDialog, progressState } = await import("./AboutDialog");
const { downloadPageUrl, updateStore } = await import("./updates");

type Progress = (done: number, total: number) => void;

/** An update whose install reports what the test tells it, then ends as told. */
function controlledUpdate(version = "1.6.0") {
  let report: Progress = () => {};
  let finish: (ok: boolean) => void = () => {};
  const update: Update = {
    version,
    notes: undefined,
    install: vi.fn(
      (progress?: Progress) =>
        new Promise<void>((resolve, reject) => {
          report = progress ?? (() => {});
          finish = (ok) => (ok ? resolve() : reject(new Error("signature refused")));
        }),
    ),
  };
  return {
    update,
    report: (d: number, t: number) => report(d, t),
    finish: (ok: boolean) => finish(ok),
  };
}

function open() {
  const view = render(<AboutDialog close={() => {}} />);
  const root = view.container;
  const text = (what: string) => root.querySelector(`[data-about="${what}"]`)?.textContent ?? null;
  const button = (what: string) => root.querySelector<HTMLButtonElement>(`[data-about="${what}"]`);
  return { root, text, button };
}

beforeEach(() => {
  langStore.setState({ lang: "en" });
  updateStore.setState({ latest: null, auto: false });
  host.version.mockResolvedValue("1.5.0");
  host.updaterCheck.mockReset();
  host.fetchText.mockReset();
  host.openUrl.mockClear();
  host.flush.mockClear();
});
afterEach(cleanup);

describe("progressState", () => {
  it.each([
    [0, 0, { phase: "downloading", pct: null }],
    [500, 0, { phase: "downloading", pct: null }],
    [1, 3, { phase: "downloading", pct: 33 }],
    [999, 1000, { phase: "downloading", pct: 99 }],
    [1000, 1000, { phase: "installing" }],
  ])("%i of %i", (done, total, expected) => expect(progressState(done, total)).toEqual(expected));
});

describe("the about box", () => {
  it("shows the version once read, and a dash when it cannot be read", async () => {
    const { text } = open();
    expect(text("version")).toBe("Version …");
    await vi.waitFor(() => expect(text("version")).toBe("Version 1.5.0"));
    cleanup();
    host.version.mockRejectedValue(new Error("no host"));
    const second = open();
    await vi.waitFor(() => expect(second.text("version")).toBe("Version –"));
  });

  it("with the updater unreachable, offers the download page of a newer version and sets the dot", async () => {
    host.updaterCheck.mockRejectedValue(new Error("unreachable"));
    host.fetchText.mockResolvedValue('{"version":"1.7.0"}');
    const { text, button } = open();
    await vi.waitFor(() => expect(button("check")!.disabled).toBe(false));
    fireEvent.click(button("check")!);
    await vi.waitFor(() => expect(text("result")).toBe("Version 1.7.0 is available."));
    expect(button("install")).toBeNull();
    fireEvent.click(button("download")!);
    expect(host.openUrl).toHaveBeenCalledWith(downloadPageUrl);
    expect(updateStore.getState().latest).toBe("1.7.0");
  });

  it("a check that finds nothing newer clears the dot; a failed one says so", async () => {
    updateStore.setState({ latest: "1.6.0" });
    host.updaterCheck.mockResolvedValue(null);
    const { text, button } = open();
    // A known update makes the box check by itself.
    await vi.waitFor(() => expect(text("result")).toBe("You have the latest version."));
    expect(host.updaterCheck).toHaveBeenCalledTimes(1);
    expect(updateStore.getState().latest).toBeNull();
    host.updaterCheck.mockRejectedValue(new Error("down"));
    host.fetchText.mockRejectedValue(new Error("HTTP 500"));
    fireEvent.click(button("check")!);
    await vi.waitFor(() => expect(text("result")).toBe("The check failed. Are you online?"));
  });

  it("installs with the download's progress: unknown size, then installing", async () => {
    const { update, report, finish } = controlledUpdate();
    host.updaterCheck.mockResolvedValue(update);
    const { root, text, button } = open();
    await vi.waitFor(() => expect(button("check")!.disabled).toBe(false));
    fireEvent.click(button("check")!);
    await vi.waitFor(() => expect(button("install")).not.toBeNull());
    expect(text("result")).toBe("Version 1.6.0 is available.");
    fireEvent.click(button("install")!);
    await vi.waitFor(() => expect(update.install).toHaveBeenCalled());
    expect(host.flush).toHaveBeenCalled();
    expect(text("result")).toBe("Downloading …");
    expect(button("check")!.disabled).toBe(true);
    act(() => report(4096, 0));
    expect(text("result")).toBe("Downloading …");
    expect(root.querySelector(".about-progress")).toBeNull();
    act(() => report(300, 1200));
    expect(text("result")).toBe("Downloading … 25%");
    expect(root.querySelector(".about-progress")?.getAttribute("aria-valuenow")).toBe("25");
    act(() => report(1200, 1200));
    expect(text("result")).toBe("Installing … the app restarts in a moment.");
    await act(async () => finish(true));
    expect(text("result")).toBe("Installing … the app restarts in a moment.");
  });

  it("a refused install shows the failure with the way to the download page", async () => {
    const { update, finish } = controlledUpdate();
    host.updaterCheck.mockResolvedValue(update);
    const { text, button } = open();
    await vi.waitFor(() => expect(button("check")!.disabled).toBe(false));
    fireEvent.click(button("check")!);
    await vi.waitFor(() => expect(button("install")).not.toBeNull());
    fireEvent.click(button("install")!);
    await vi.waitFor(() => expect(update.install).toHaveBeenCalled());
    vi.spyOn(console, "error").mockImplementation(() => {});
    await act(async () => finish(false));
    expect(text("result")).toBe("The installation failed.");
    expect(button("check")!.disabled).toBe(false);
    fireEvent.click(button("download")!);
    expect(host.openUrl).toHaveBeenCalledWith(downloadPageUrl);
  });

  it("does not download when the documents could not be saved", async () => {
    const { update } = controlledUpdate();
    host.updaterCheck.mockResolvedValue(update);
    host.flush.mockResolvedValueOnce(false);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { text, button } = open();
    await vi.waitFor(() => expect(button("check")!.disabled).toBe(false));
    fireEvent.click(button("check")!);
    await vi.waitFor(() => expect(button("install")).not.toBeNull());
    fireEvent.click(button("install")!);
    await vi.waitFor(() => expect(text("result")).toBe("The installation failed."));
    expect(update.install).not.toHaveBeenCalled();
  });

  it("toggles the font's licence text", () => {
    const { root } = open();
    const toggle = [...root.querySelectorAll("button")].find(
      (b) => b.textContent === "Show license",
    )!;
    fireEvent.click(toggle);
    const license = root.querySelector('[data-about="license"]')!.textContent!;
    expect(license).toContain("The JetBrains Mono Project Authors");
    expect(license).toContain("SIL OPEN FONT LICENSE Version 1.1");
    expect(license).toContain("OTHER DEALINGS IN THE FONT SOFTWARE.");
    expect(toggle.textContent).toBe("Hide license");
  });
});
