import { afterEach, describe, expect, it, vi } from "vitest";

interface Message {
  cmd: string;
  args: unknown;
}

// A stand-in for the host's script-message handler, answering like the host does: JSON text
// in, JSON text out.
function installHost(answer: (message: Message) => unknown) {
  const postMessage = vi.fn(async (text: string) => JSON.stringify(answer(JSON.parse(text))));
  (globalThis as { window?: unknown }).window = {
    webkit: { messageHandlers: { kavrin: { postMessage } } },
  };
  return (call: number): Message => JSON.parse(postMessage.mock.calls[call][0]);
}

afterEach(() => {
  vi.resetModules();
  vi.unstubAllGlobals();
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

  it("keeps the key order of nested objects both ways", async () => {
    const sent = installHost(({ args }) => ({ ok: args }));
    const { invoke } = await import("./ipc");
    const value = { z: 1, a: { y: [{ q: 1, b: 2 }], x: null } };
    const answer = await invoke<typeof value>("echo", value);
    expect(JSON.stringify(sent(0).args)).toBe(JSON.stringify(value));
    expect(JSON.stringify(answer)).toBe(JSON.stringify(value));
  });

  it("sends a byte body tagged as bytes", async () => {
    const sent = installHost(() => ({ ok: null }));
    const { invoke } = await import("./ipc");
    await invoke("x", new Uint8Array([104, 105]));
    expect(sent(0)).toEqual({ cmd: "x", args: { $bytes: "aGk=" } });
  });
});

describe("invoke with long texts", () => {
  // The host's side of the exchange, as the page channel and its paths of the scheme answer it.
  async function installLongHost() {
    const { MESSAGE_LENGTH, MESSAGE_PATH, REPLY_PATH } = await import("./ipc");
    const incoming = new Map<string, string>();
    const outgoing = new Map<string, string>();
    const bodies: string[] = [];
    let nextToken = 7;
    const fetch = vi.fn(async (path: string, init?: RequestInit) => {
      if (path.startsWith(MESSAGE_PATH) && init?.method === "POST") {
        const body = init.body as string;
        const [key, length] = path.split("?");
        // The first piece tells the whole text's length.
        expect(incoming.has(key)).toBe(length === undefined);
        bodies.push(body);
        incoming.set(key, (incoming.get(key) ?? "") + body);
        return new Response("");
      }
      const text = outgoing.get(path);
      outgoing.delete(path);
      return new Response(text ?? "not found", { status: text === undefined ? 404 : 200 });
    });
    vi.stubGlobal("fetch", fetch);
    const postMessage = vi.fn(async (text: string) => {
      if (text[0] === "=") {
        const colon = text.indexOf(":");
        const key = MESSAGE_PATH + text.slice(1, colon);
        text = (incoming.get(key) ?? "") + text.slice(colon + 1);
        incoming.delete(key);
      }
      const reply = JSON.stringify({ ok: JSON.parse(text).args });
      if (reply.length <= MESSAGE_LENGTH) return reply;
      const held = String(nextToken++);
      outgoing.set(REPLY_PATH + held, reply);
      return `~${held}`;
    });
    (globalThis as { window?: unknown }).window = {
      webkit: { messageHandlers: { kavrin: { postMessage } } },
    };
    return { incoming, outgoing, bodies, fetch, postMessage };
  }

  it("posts them in pieces that keep surrogate pairs whole and fetches a long reply once", async () => {
    const { invoke, BODY_LENGTH, MESSAGE_LENGTH } = await import("./ipc");
    const host = await installLongHost();
    const value = { text: "a" + "😀".repeat(BODY_LENGTH) };
    await expect(invoke("echo", value)).resolves.toEqual(value);
    expect(host.bodies.length).toBeGreaterThan(2);
    expect(host.bodies.every((body) => body.length <= BODY_LENGTH && body.isWellFormed())).toBe(
      true,
    );
    expect(host.postMessage.mock.calls.every(([text]) => text.length <= MESSAGE_LENGTH)).toBe(true);
    expect(host.incoming.size).toBe(0);
    expect(host.outgoing.size).toBe(0);
  });

  it("rejects when the long reply cannot be fetched", async () => {
    const { invoke } = await import("./ipc");
    await installLongHost();
    (globalThis as { window?: unknown }).window = {
      webkit: { messageHandlers: { kavrin: { postMessage: async () => "~gone" } } },
    };
    await expect(invoke("echo")).rejects.toThrow("reply lost");
  });
});

describe("invoke with lone surrogates", () => {
  it("sends well-formed text, lone surrogates as escapes and pairs as they are", async () => {
    const postMessage = vi.fn(async (_text: string) => JSON.stringify({ ok: null }));
    (globalThis as { window?: unknown }).window = {
      webkit: { messageHandlers: { kavrin: { postMessage } } },
    };
    const { invoke } = await import("./ipc");
    await invoke("plugin:store|set", { key: "state", value: ["a\uD800b", "😀", "\uDC00\uD800"] });
    const text = postMessage.mock.calls[0][0];
    expect(text.isWellFormed()).toBe(true);
    expect(text).toBe(
      '{"cmd":"plugin:store|set","args":{"key":"state","value":["a\\ud800b","😀","\\udc00\\ud800"]}}',
    );
  });
});
