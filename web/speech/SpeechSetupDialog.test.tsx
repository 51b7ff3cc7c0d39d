// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SpeechStatus } from "../bridge/bridge";
import { langStore } from "../i18n/langStore";
import { defaultSpeechSettings } from "./settings";
import { SpeechSetupDialog } from "./SpeechSetupDialog";
import { createSpeechStore, type DownloadProgress, type SpeechEnv } from "./speechStore";
import type { SpeechViewHost } from "./views";

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

const status: SpeechStatus = {
  installed: false,
  path: "/m/model.gguf",
  dir: "/m",
  free_bytes: 3_000_000_000,
  model_bytes: 1_558_162_944,
  cpu_ok: true,
};

function open(options: { status?: SpeechStatus | null; dl?: DownloadProgress; dir?: string }) {
  const cancel = vi.fn();
  const download = vi.fn(async () => ({ cancel }));
  const env = {
    load: () => ({ ...defaultSpeechSettings, dir: options.dir ?? "" }),
    save: () => {},
    // The status stays as the test set it.
    status: () => new Promise<SpeechStatus>(() => {}),
    download,
    later: () => {},
  } as unknown as SpeechEnv;
  const store = createSpeechStore(env);
  const host: SpeechViewHost = {
    devices: async () => ["USB Mic"],
    pickFolder: vi.fn(async () => "/picked"),
    ask: async () => false,
    remove: async () => null,
  };
  store.getState().openSetup(true);
  store.setState({ status: options.status ?? null, ...(options.dl ? { dl: options.dl } : {}) });
  const view = render(<SpeechSetupDialog store={store} host={host} />);
  const q = (name: string) => view.container.querySelector(`[data-speech-setup="${name}"]`);
  return { store, host, download, cancel, root: view.container, q };
}

describe("the set-up dialog", () => {
  it("without a status: 0 kB, no free space, the store's folder, the download button", () => {
    const d = open({ status: null, dir: "/mine" });
    expect(d.q("facts")!.textContent).toBe("Size: 0 kBLocation: /mine");
    expect(d.q("download")).not.toBeNull();
  });

  it("with a status: size, free space and its folder", () => {
    const d = open({ status });
    expect(d.q("facts")!.textContent).toBe("Size: 1.56 GBFree space: 3.00 GBLocation: /m");
  });

  it("a processor without AVX2 shows only its line", () => {
    const d = open({ status: { ...status, cpu_ok: false } });
    expect(d.q("cpu")).not.toBeNull();
    expect(d.q("download")).toBeNull();
    expect(d.q("facts")).toBeNull();
  });

  const phases: [string, DownloadProgress, string, string | null, string][] = [
    [
      "downloading",
      { phase: "download", done: 500e6, total: 1e9 },
      "cancel",
      "50%",
      "500 MB of 1.00 GB",
    ],
    [
      "the last bytes in",
      { phase: "verify", done: 1e9, total: 1e9 },
      "cancel",
      "100%",
      "Checking …",
    ],
    [
      "done",
      { phase: "done", done: 1e9, total: 1e9 },
      "close",
      "100%",
      "Done. You can dictate now.",
    ],
    [
      "cancelled",
      { phase: "error", done: 1e8, total: 1e9, kind: "cancelled", message: "" },
      "resume",
      "10%",
      "100 MB of 1.00 GB",
    ],
    [
      "a wrong checksum",
      { phase: "error", done: 0, total: 0, kind: "bad_checksum", message: "" },
      "download",
      "0%",
      "0 kB of 0 kB",
    ],
    [
      "no space",
      { phase: "error", done: 0, total: 0, kind: "no_space", message: "1610591744" },
      "download",
      "0%",
      "0 kB of 0 kB",
    ],
  ];
  it.each(phases)("%s", (_name, dl, button, width, text) => {
    const d = open({ status, dl });
    expect(d.q(button)).not.toBeNull();
    const bar = d.q("progress")!.querySelector<HTMLElement>(".speech-progress > div")!;
    expect(bar.style.width).toBe(width);
    expect(d.q("progress-text")!.textContent).toBe(text);
    expect((d.q("choose") as HTMLButtonElement).disabled).toBe(button === "cancel");
  });

  it("no space shows the needed size", () => {
    const d = open({
      status,
      dl: { phase: "error", done: 0, total: 0, kind: "no_space", message: "1610591744" },
    });
    expect(d.q("error")!.textContent).toBe("Not enough space: at least 1.61 GB must be free.");
  });

  it("an installed model offers Close", () => {
    expect(open({ status: { ...status, installed: true } }).q("close")).not.toBeNull();
  });

  it("Download starts it; Escape cancels it and closes", async () => {
    const d = open({ status });
    await act(async () => fireEvent.click(d.q("download")!));
    expect(d.download).toHaveBeenCalled();
    expect(d.q("cancel")).not.toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(d.cancel).toHaveBeenCalled();
    expect(d.store.getState().setupOpen).toBe(false);
    expect(d.root.querySelector('[data-speech="setup"]')).toBeNull();
  });

  it("a press outside the box closes it, a press inside does not", async () => {
    const d = open({ status });
    fireEvent.mouseDown(d.root.querySelector(".dialog")!);
    expect(d.store.getState().setupOpen).toBe(true);
    fireEvent.mouseDown(d.root.querySelector(".overlay")!);
    expect(d.store.getState().setupOpen).toBe(false);
  });

  it("Choose folder stores the picked folder", async () => {
    const d = open({ status });
    await act(async () => fireEvent.click(d.q("choose")!));
    expect(d.store.getState().dir).toBe("/picked");
  });

  it("lists the microphones", async () => {
    const d = open({ status });
    await act(async () => {});
    const names = [...d.root.querySelectorAll("option")].map((option) => option.textContent);
    expect(names).toEqual(["Default device", "USB Mic"]);
  });
});
