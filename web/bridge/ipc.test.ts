import { afterEach, describe, expect, it, vi } from "vitest";

// A stand-in for the host's script-message handler, answering like the host does.
function installHost(answer: (message: { cmd: string; args: unknown }) => unknown) {
  const postMessage = vi.fn(async (message: { cmd: string; args: unknown }) => answer(message));
  (globalThis as { window?: unknown }).window = {
    webkit: { messageHandlers: { kavrin: { postMessage } } },
  };
  return postMessage;
}

afterEach(() => {
  vi.resetModules();
  delete (globalThis as { window?: unknown }).window;
});

describe("invoke", () => {
  it("resolves {ok} and rejects {err} with the host's value unchanged", async () => {
    installHost(({ cmd }) =>
      cmd === "good" ? { ok: [1, 2] } : { err: { kind: "auth", message: "" } },
    );
    const { invoke } = await import("./ipc");
    await expect(invoke("good")).resolves.toEqual([1, 2]);
    await expect(invoke("bad")).rejects.toEqual({ kind: "auth", message: "" });
  });

  it("sends a byte body tagged as bytes", async () => {
    const post = installHost(() => ({ ok: null }));
    const { invoke } = await import("./ipc");
    await invoke("x", new Uint8Array([104, 105]));
    expect(post.mock.calls[0][0]).toEqual({ cmd: "x", args: { $bytes: "aGk=" } });
  });
});

describe("invoke with lone surrogates", () => {
  it("sends every string well-formed, leaving pairs and other values alone", async () => {
    const post = installHost(() => ({ ok: null }));
    const { invoke } = await import("./ipc");
    const bytes = new Uint8Array([1]);
    await invoke("plugin:store|set", {
      key: "state",
      value: { title: "a\uD800b", tabs: ["\uDC00", "😀"], n: 1, raw: bytes },
    });
    expect(post.mock.calls[0][0]).toEqual({
      cmd: "plugin:store|set",
      args: {
        key: "state",
        value: { title: "a\uFFFDb", tabs: ["\uFFFD", "😀"], n: 1, raw: bytes },
      },
    });
  });
});
