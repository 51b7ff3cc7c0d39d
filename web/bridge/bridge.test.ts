import { readFileSync } from "node:fs";
import { dirname, relative } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { pageSources, webRoot } from "../testing/pageSources";
import { bridge, type AiEvent, type Bridge, type SpeechDownloadEvent } from "./bridge";
import { __deliverForTests as deliver } from "./ipc";

interface Sent {
  cmd: string;
  args: unknown;
}
type Reply = { ok: unknown } | { err: unknown };
type Answer = Reply | ((args: Record<string, unknown>) => Reply | Promise<Reply>);

// A stand-in for the host's script-message handler: answers by command name, records every
// message in order, and answers unknown names as the host does.
function installHost(answers: Record<string, Answer>): Sent[] {
  const sent: Sent[] = [];
  const postMessage = vi.fn(async (text: string) => {
    const message = JSON.parse(text) as Sent;
    sent.push(message);
    const answer = answers[message.cmd] ?? { err: `Command ${message.cmd} not found` };
    const reply =
      typeof answer === "function" ? await answer(message.args as Record<string, unknown>) : answer;
    return JSON.stringify(reply);
  });
  (globalThis as { window?: unknown }).window = {
    webkit: { messageHandlers: { kavrin: { postMessage } } },
  };
  return sent;
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// ---- argument, result and failure mapping ---------------------------------------------------

interface Case {
  name: string;
  run: (b: Bridge) => Promise<unknown>;
  host: Record<string, Answer>;
  sent: Sent[];
  result?: unknown;
  error?: unknown;
}

const box = (args: Record<string, unknown>) => ({ cmd: "plugin:dialog|message", args });

function httpCase(
  clientConfig: Record<string, unknown>,
  status: number,
  body: string | null,
): Pick<Case, "host" | "sent"> {
  const head = { status, statusText: "", url: clientConfig.url, headers: [], rid: 2 };
  const sent: Sent[] = [
    { cmd: "plugin:http|fetch", args: { clientConfig } },
    { cmd: "plugin:http|fetch_send", args: { rid: 1 } },
    body === null
      ? { cmd: "plugin:http|fetch_cancel_body", args: { rid: 2 } }
      : { cmd: "plugin:http|fetch_read_body", args: { rid: 2 } },
  ];
  return {
    sent,
    host: {
      "plugin:http|fetch": { ok: 1 },
      "plugin:http|fetch_send": { ok: head },
      "plugin:http|fetch_read_body": { ok: body },
      "plugin:http|fetch_cancel_body": { ok: null },
    },
  };
}

const getText = (url: string) => ({
  method: "GET",
  url,
  headers: [["Cache-Control", "no-cache"]],
  data: null,
  connectTimeout: 8000,
});

const cases: Case[] = [
  {
    name: "teamDirList passes root and rel",
    run: (b) => b.teamDirList("/t", "logs"),
    host: { team_dir_list: { ok: ["a.json"] } },
    sent: [{ cmd: "team_dir_list", args: { root: "/t", rel: "logs" } }],
    result: ["a.json"],
  },
  {
    name: "teamFileRead passes its failure on",
    run: (b) => b.teamFileRead("/t", "x"),
    host: { team_file_read: { err: "ungültiger Pfad" } },
    sent: [{ cmd: "team_file_read", args: { root: "/t", rel: "x" } }],
    error: "ungültiger Pfad",
  },
  {
    name: "teamFileCreate passes root, rel and text",
    run: (b) => b.teamFileCreate("/t", "a", "{}"),
    host: { team_file_create: { err: "Datei existiert schon" } },
    sent: [{ cmd: "team_file_create", args: { root: "/t", rel: "a", text: "{}" } }],
    error: "Datei existiert schon",
  },
  {
    name: "keychainAvailable resolves the reply",
    run: (b) => b.keychainAvailable(),
    host: { keychain_available: { ok: true } },
    sent: [{ cmd: "keychain_available", args: {} }],
    result: true,
  },
  {
    name: "keychainAvailable turns a failure into false",
    run: (b) => b.keychainAvailable(),
    host: { keychain_available: { err: "no secret service" } },
    sent: [{ cmd: "keychain_available", args: {} }],
    result: false,
  },
  {
    name: "keychainSet passes its failure on",
    run: (b) => b.keychainSet("ai-key-openai", "s3"),
    host: { keychain_set: { err: "ungültige Kennung" } },
    sent: [{ cmd: "keychain_set", args: { id: "ai-key-openai", secret: "s3" } }],
    error: "ungültige Kennung",
  },
  {
    name: "keychainGet resolves a missing secret as null",
    run: (b) => b.keychainGet("x"),
    host: { keychain_get: { ok: null } },
    sent: [{ cmd: "keychain_get", args: { id: "x" } }],
    result: null,
  },
  {
    name: "keychainDelete passes its failure on",
    run: (b) => b.keychainDelete("x"),
    host: { keychain_delete: { err: "locked" } },
    sent: [{ cmd: "keychain_delete", args: { id: "x" } }],
    error: "locked",
  },
  {
    name: "aiModels sends an empty key as null",
    run: (b) => b.aiModels("http://127.0.0.1:1", "", "anthropic"),
    host: { ai_models: { ok: ["m"] } },
    sent: [
      { cmd: "ai_models", args: { baseUrl: "http://127.0.0.1:1", apiKey: null, api: "anthropic" } },
    ],
    result: ["m"],
  },
  {
    name: "aiModels without key or style sends null and openai",
    run: (b) => b.aiModels("u"),
    host: { ai_models: { err: { kind: "unauthorized", message: "" } } },
    sent: [{ cmd: "ai_models", args: { baseUrl: "u", apiKey: null, api: "openai" } }],
    error: { kind: "unauthorized", message: "" },
  },
  {
    name: "aiModels sends a given key unchanged",
    run: (b) => b.aiModels("u", "k"),
    host: { ai_models: { ok: [] } },
    sent: [{ cmd: "ai_models", args: { baseUrl: "u", apiKey: "k", api: "openai" } }],
    result: [],
  },
  {
    name: "speechStatus with an empty folder sends null",
    run: (b) => b.speechStatus(""),
    host: { speech_status: { ok: { installed: false } } },
    sent: [{ cmd: "speech_status", args: { dir: null } }],
    result: { installed: false },
  },
  {
    name: "speechStatus without a folder sends null",
    run: (b) => b.speechStatus(),
    host: { speech_status: { ok: {} } },
    sent: [{ cmd: "speech_status", args: { dir: null } }],
    result: {},
  },
  {
    name: "speechDevices turns a failure into an empty list",
    run: (b) => b.speechDevices(),
    host: { speech_devices: { err: "x" } },
    sent: [{ cmd: "speech_devices", args: {} }],
    result: [],
  },
  {
    name: "speechRemove sends a folder and passes its failure on",
    run: (b) => b.speechRemove("/m"),
    host: { speech_model_remove: { err: { kind: "io", message: "busy" } } },
    sent: [{ cmd: "speech_model_remove", args: { dir: "/m" } }],
    error: { kind: "io", message: "busy" },
  },
  {
    name: "speechRecordStart sends an empty device as null",
    run: (b) => b.speechRecordStart(""),
    host: { speech_record_start: { ok: null } },
    sent: [{ cmd: "speech_record_start", args: { device: null } }],
    result: null,
  },
  {
    name: "speechRecordStop sends the language unchanged and a missing folder as null",
    run: (b) => b.speechRecordStop("de"),
    host: { speech_record_stop: { ok: { text: "Hallo", audio_secs: 1, ms: 5 } } },
    sent: [{ cmd: "speech_record_stop", args: { language: "de", dir: null } }],
    result: { text: "Hallo", audio_secs: 1, ms: 5 },
  },
  {
    name: "speechRecordCancel ignores a failure",
    run: (b) => b.speechRecordCancel(),
    host: { speech_record_cancel: { err: "x" } },
    sent: [{ cmd: "speech_record_cancel", args: {} }],
    result: undefined,
  },
  {
    name: "quickConfigure sends a null shortcut",
    run: (b) => b.quickConfigure(null, true, false, { open: "O", quick: "Q", quit: "X" }),
    host: { quick_configure: { err: "taken" } },
    sent: [
      {
        cmd: "quick_configure",
        args: {
          shortcut: null,
          background: true,
          autopaste: false,
          labels: { open: "O", quick: "Q", quit: "X" },
        },
      },
    ],
    error: "taken",
  },
  {
    name: "quickPasteSupported turns a failure into false",
    run: (b) => b.quickPasteSupported(),
    host: { quick_paste_supported: { err: "x" } },
    sent: [{ cmd: "quick_paste_supported", args: {} }],
    result: false,
  },
  {
    name: "quickHide ignores a failure",
    run: (b) => b.quickHide(true),
    host: { quick_hide: { err: "x" } },
    sent: [{ cmd: "quick_hide", args: { paste: true } }],
    result: undefined,
  },
  {
    name: "quickOpenMain resolves with nothing",
    run: (b) => b.quickOpenMain(),
    host: { quick_open_main: { ok: null } },
    sent: [{ cmd: "quick_open_main", args: {} }],
    result: undefined,
  },
  {
    name: "googleStart resolves the port",
    run: (b) => b.googleStart(),
    host: { google_auth_start: { ok: 49152 } },
    sent: [{ cmd: "google_auth_start", args: {} }],
    result: 49152,
  },
  {
    name: "googleWait passes its failure on",
    run: (b) => b.googleWait("st"),
    host: { google_auth_wait: { err: "state" } },
    sent: [{ cmd: "google_auth_wait", args: { expectedState: "st" } }],
    error: "state",
  },
  {
    name: "ask without labels shows the system's Yes and No",
    run: (b) => b.ask("Löschen?", { title: "T", kind: "warning" }),
    host: { "plugin:dialog|message": { ok: "Yes" } },
    sent: [box({ message: "Löschen?", buttons: "yesNo", title: "T", kind: "warning" })],
    result: true,
  },
  {
    name: "ask takes a string as the title and is false for No",
    run: (b) => b.ask("Sicher?", "Titel"),
    host: { "plugin:dialog|message": { ok: "No" } },
    sent: [box({ message: "Sicher?", buttons: "yesNo", title: "Titel" })],
    result: false,
  },
  {
    name: "ask with only okLabel labels the other button No",
    run: (b) => b.ask("m", { okLabel: "Weg" }),
    host: { "plugin:dialog|message": { ok: "Weg" } },
    sent: [box({ message: "m", buttons: "yesNo", okLabel: "Weg", cancelLabel: "No" })],
    result: true,
  },
  {
    name: "ask passes a failure on",
    run: (b) => b.ask("m"),
    host: { "plugin:dialog|message": { err: "no display" } },
    sent: [box({ message: "m", buttons: "yesNo" })],
    error: "no display",
  },
  {
    name: "message shows one button and resolves its label",
    run: (b) => b.message("Fertig", { title: "T", kind: "info", okLabel: "Gut" }),
    host: { "plugin:dialog|message": { ok: "Gut" } },
    sent: [box({ message: "Fertig", buttons: "ok", title: "T", kind: "info", okLabel: "Gut" })],
    result: "Gut",
  },
  {
    name: "open passes its options unchanged",
    run: (b) => b.open({ directory: true, title: "Ordner" }),
    host: { "plugin:dialog|open": { ok: "/home/u/team" } },
    sent: [{ cmd: "plugin:dialog|open", args: { options: { directory: true, title: "Ordner" } } }],
    result: "/home/u/team",
  },
  {
    name: "save resolves null when cancelled",
    run: (b) => b.save({ defaultPath: "a.kvp", filters: [{ name: "P", extensions: ["kvp"] }] }),
    host: { "plugin:dialog|save": { ok: null } },
    sent: [
      {
        cmd: "plugin:dialog|save",
        args: { options: { defaultPath: "a.kvp", filters: [{ name: "P", extensions: ["kvp"] }] } },
      },
    ],
    result: null,
  },
  {
    name: "readTextFile takes a file URL as its path",
    run: (b) => b.readTextFile(new URL("file:///home/u/my%20prompt.kvp")),
    host: { "plugin:fs|read_text_file": { ok: "text" } },
    sent: [{ cmd: "plugin:fs|read_text_file", args: { path: "/home/u/my prompt.kvp" } }],
    result: "text",
  },
  {
    name: "readTextFile passes its failure on",
    run: (b) => b.readTextFile("/x"),
    host: { "plugin:fs|read_text_file": { err: "forbidden path" } },
    sent: [{ cmd: "plugin:fs|read_text_file", args: { path: "/x" } }],
    error: "forbidden path",
  },
  {
    name: "writeTextFile sends path and text and resolves with nothing",
    run: (b) => b.writeTextFile("/x.md", "# A"),
    host: { "plugin:fs|write_text_file": { ok: null } },
    sent: [{ cmd: "plugin:fs|write_text_file", args: { path: "/x.md", text: "# A" } }],
    result: undefined,
  },
  {
    name: "replaceTextFile sends what the file must still hold and answers whether it wrote",
    run: (b) => b.replaceTextFile("/s/kavrin.kvsync", "new", null),
    host: { "plugin:fs|write_text_file": { ok: false } },
    sent: [
      {
        cmd: "plugin:fs|write_text_file",
        args: { path: "/s/kavrin.kvsync", text: "new", expected: null },
      },
    ],
    result: false,
  },
  {
    name: "exists sends a path string unchanged",
    run: (b) => b.exists("/t/team.json"),
    host: { "plugin:fs|exists": { ok: false } },
    sent: [{ cmd: "plugin:fs|exists", args: { path: "/t/team.json" } }],
    result: false,
  },
  {
    name: "exists refuses another URL scheme before sending anything",
    run: (b) => b.exists(new URL("https://example.com/a")),
    host: {},
    sent: [],
    error: new TypeError("Must be a file URL."),
  },
  {
    name: "openUrl never sends a program",
    run: (b) => b.openUrl("https://kavrin.app/", "/usr/bin/xterm"),
    host: { "plugin:opener|open_url": { ok: null } },
    sent: [{ cmd: "plugin:opener|open_url", args: { url: "https://kavrin.app/" } }],
    result: undefined,
  },
  {
    name: "openUrl passes its failure on",
    run: (b) => b.openUrl("mailto:a@b"),
    host: { "plugin:opener|open_url": { err: "no handler" } },
    sent: [{ cmd: "plugin:opener|open_url", args: { url: "mailto:a@b" } }],
    error: "no handler",
  },
  {
    name: "http always connects within 15 s and resolves status and text",
    run: (b) =>
      b.http("https://api.test/x", {
        method: "POST",
        headers: { "Content-Type": "text/plain" },
        body: "hi",
        connectTimeout: 1,
      } as never),
    ...httpCase(
      {
        method: "POST",
        url: "https://api.test/x",
        headers: [["Content-Type", "text/plain"]],
        data: "hi",
        connectTimeout: 15000,
      },
      201,
      "made",
    ),
    result: { status: 201, text: "made" },
  },
  {
    name: "http of a bodyless status gives empty text",
    run: (b) => b.http("https://api.test/x", { method: "DELETE" }),
    ...httpCase(
      {
        method: "DELETE",
        url: "https://api.test/x",
        headers: [],
        data: null,
        connectTimeout: 15000,
      },
      204,
      null,
    ),
    result: { status: 204, text: "" },
  },
  {
    name: "http passes a refusal on",
    run: (b) => b.http("https://elsewhere.test/"),
    host: { "plugin:http|fetch": { err: "url not allowed" } },
    sent: [
      {
        cmd: "plugin:http|fetch",
        args: {
          clientConfig: {
            method: "GET",
            url: "https://elsewhere.test/",
            headers: [],
            data: null,
            connectTimeout: 15000,
          },
        },
      },
    ],
    error: "url not allowed",
  },
  {
    name: "fetchText is a fresh GET within 8 s",
    run: (b) => b.fetchText("https://kavrin.app/kv/version.json"),
    ...httpCase(getText("https://kavrin.app/kv/version.json"), 200, '{"version":"1.6.0"}'),
    result: '{"version":"1.6.0"}',
  },
  {
    name: "fetchText rejects a status outside 200 to 299",
    run: (b) => b.fetchText("https://kavrin.app/kv/version.json"),
    ...httpCase(getText("https://kavrin.app/kv/version.json"), 304, null),
    error: new Error("HTTP 304"),
  },
  {
    name: "updaterCheck resolves null when there is no update",
    run: (b) => b.updaterCheck(),
    host: { "plugin:updater|check": { ok: null } },
    sent: [{ cmd: "plugin:updater|check", args: { timeout: 15000 } }],
    result: null,
  },
  {
    name: "updaterCheck resolves version, notes and install",
    run: (b) => b.updaterCheck(),
    host: {
      "plugin:updater|check": {
        ok: { rid: 7, version: "1.6.0", currentVersion: "1.5.0", notes: "Fixes" },
      },
    },
    sent: [{ cmd: "plugin:updater|check", args: { timeout: 15000 } }],
    result: { version: "1.6.0", notes: "Fixes", install: expect.any(Function) },
  },
  {
    name: "updaterCheck without notes gives undefined notes",
    run: (b) => b.updaterCheck(),
    host: { "plugin:updater|check": { ok: { rid: 7, version: "1.6.0", currentVersion: "1.5.0" } } },
    sent: [{ cmd: "plugin:updater|check", args: { timeout: 15000 } }],
    result: { version: "1.6.0", notes: undefined, install: expect.any(Function) },
  },
  {
    name: "updaterCheck passes its failure on",
    run: (b) => b.updaterCheck(),
    host: { "plugin:updater|check": { err: "signature refused" } },
    sent: [{ cmd: "plugin:updater|check", args: { timeout: 15000 } }],
    error: "signature refused",
  },
];

describe("bridge operations", () => {
  it.each(cases)("$name", async ({ run, host, sent, result, error }) => {
    const messages = installHost(host);
    const call = run(bridge);
    if (error === undefined) {
      await expect(call).resolves.toEqual(result);
    } else {
      await expect(call).rejects.toEqual(error);
      if (error instanceof Error) await expect(call).rejects.toBeInstanceOf(error.constructor);
    }
    expect(messages).toEqual(sent);
  });

  it("ask with its own labels is true only for the confirming label", async () => {
    const answers = ["Löschen", "Abbrechen"];
    const messages = installHost({ "plugin:dialog|message": () => ({ ok: answers.shift() }) });
    const options = { okLabel: "Löschen", cancelLabel: "Abbrechen" };
    await expect(bridge.ask("Block löschen?", options)).resolves.toBe(true);
    await expect(bridge.ask("Block löschen?", options)).resolves.toBe(false);
    expect(messages[0].args).toEqual({ message: "Block löschen?", buttons: "yesNo", ...options });
  });

  it("fetchText of a 404 rejects with HTTP 404 while http resolves its status", async () => {
    installHost(httpCase(getText("https://kavrin.app/gone"), 404, "not here").host);
    await expect(bridge.fetchText("https://kavrin.app/gone")).rejects.toThrow(/^HTTP 404$/);
    await expect(bridge.http("https://kavrin.app/gone")).resolves.toEqual({
      status: 404,
      text: "not here",
    });
  });

  it("open and save send the options and leave the caller's options alone", async () => {
    const messages = installHost({
      "plugin:dialog|open": { ok: null },
      "plugin:dialog|save": { ok: null },
    });
    const options = { title: "Datei" };
    await bridge.open(options);
    await bridge.save(options);
    for (const message of messages) {
      expect((message.args as { options: object }).options).toEqual(options);
    }
    expect(Object.isFrozen(options)).toBe(false);
  });
});

// ---- updates -----------------------------------------------------------------------------------

describe("update install", () => {
  async function installWith(download: Reply, events: unknown[]) {
    const messages = installHost({
      "plugin:updater|check": { ok: { rid: 7, version: "1.6.0", currentVersion: "1.5.0" } },
      "plugin:event|listen": { ok: null },
      "plugin:event|unlisten": { ok: null },
      "plugin:updater|download_and_install": ({ channel }) => {
        for (const payload of events) deliver(channel as string, payload);
        return download;
      },
      "plugin:process|restart": { ok: null },
    });
    const update = await bridge.updaterCheck();
    const progress: [number, number][] = [];
    const installing = update!.install((done, total) => progress.push([done, total]));
    return { messages, progress, installing };
  }

  it("reports progress against the content length and restarts after installing", async () => {
    const { messages, progress, installing } = await installWith({ ok: null }, [
      { event: "Started", data: { contentLength: 100 } },
      { event: "Progress", data: { chunkLength: 40 } },
      { event: "Progress", data: { chunkLength: 60 } },
      { event: "Finished" },
    ]);
    await expect(installing).resolves.toBeUndefined();
    expect(progress).toEqual([
      [40, 100],
      [100, 100],
    ]);
    expect(messages.map((m) => m.cmd).slice(-3)).toEqual([
      "plugin:updater|download_and_install",
      "plugin:event|unlisten",
      "plugin:process|restart",
    ]);
  });

  it("counts an unknown length as 0", async () => {
    const { progress, installing } = await installWith({ ok: null }, [
      { event: "Started", data: {} },
      { event: "Progress", data: { chunkLength: 5 } },
    ]);
    await installing;
    expect(progress).toEqual([[5, 0]]);
  });

  it("rejects a failed install and does not restart", async () => {
    const { messages, installing } = await installWith({ err: "signature refused" }, [
      { event: "Started", data: { contentLength: 10 } },
    ]);
    await expect(installing).rejects.toBe("signature refused");
    expect(messages.map((m) => m.cmd)).not.toContain("plugin:process|restart");
  });
});

// ---- streamed jobs -----------------------------------------------------------------------------

interface StreamCase {
  name: string;
  start: string;
  prefix: string;
  begin: (onEvent: (event: unknown) => void) => Promise<{ cancel(): void }>;
  startArgs: (id: string) => unknown;
  progress: unknown;
  final: unknown;
}

const request = { base_url: "http://127.0.0.1:9", model: "m", messages: [] };
const streams: StreamCase[] = [
  {
    name: "aiChat",
    start: "ai_chat_start",
    prefix: "ai://",
    begin: (onEvent) => bridge.aiChat(request, onEvent as (event: AiEvent) => void),
    startArgs: (id) => ({ id, request }),
    progress: { type: "chunk", text: "Hal" },
    final: { type: "done" },
  },
  {
    name: "speechDownload",
    start: "speech_model_download",
    prefix: "speech://dl/",
    begin: (onEvent) => bridge.speechDownload("", onEvent as (event: SpeechDownloadEvent) => void),
    startArgs: (id) => ({ id, dir: null }),
    progress: { phase: "download", done: 1, total: 9 },
    final: { phase: "done", done: 9, total: 9 },
  },
];

function streamHost(start: string, startReply: Reply = { ok: null }) {
  let answerListen: (reply: Reply) => void = () => {};
  const messages = installHost({
    "plugin:event|listen": () => new Promise<Reply>((resolve) => (answerListen = resolve)),
    "plugin:event|unlisten": { ok: null },
    [start]: startReply,
    ai_chat_cancel: { err: "ignored" },
    speech_model_cancel: { err: "ignored" },
  });
  const channel = () => (messages[0].args as { event: string }).event;
  return { messages, channel, answerListen: (reply: Reply) => answerListen(reply) };
}

describe.each(streams)("$name", (stream) => {
  it("subscribes to its own channel before it sends the start", async () => {
    const host = streamHost(stream.start);
    const started = stream.begin(() => {});
    await flush();
    expect(host.messages.map((m) => m.cmd)).toEqual(["plugin:event|listen"]);
    const id = host.channel().slice(stream.prefix.length);
    expect(host.channel()).toBe(stream.prefix + id);
    expect(id).toMatch(/^[0-9a-f]{32}$/);

    host.answerListen({ ok: null });
    await started;
    expect(host.messages[1]).toEqual({ cmd: stream.start, args: stream.startArgs(id) });
  });

  it("gives every job a new request id", async () => {
    const host = streamHost(stream.start);
    const first = stream.begin(() => {});
    await flush();
    host.answerListen({ ok: null });
    await first;
    const second = stream.begin(() => {});
    await flush();
    host.answerListen({ ok: null });
    await second;
    const [a, b] = host.messages.filter((m) => m.cmd === stream.start);
    expect(a.args).not.toEqual(b.args);
  });

  it("delivers events up to the first final one and then stops listening", async () => {
    const host = streamHost(stream.start);
    const events: unknown[] = [];
    const started = stream.begin((event) => events.push(event));
    await flush();
    host.answerListen({ ok: null });
    await started;
    deliver(host.channel(), stream.progress);
    deliver(host.channel(), stream.final);
    deliver(host.channel(), stream.progress);
    expect(events).toEqual([stream.progress, stream.final]);
    expect(host.messages.at(-1)?.cmd).toBe("plugin:event|unlisten");
  });

  it("leaves no subscription when the start fails and rejects with its error", async () => {
    const host = streamHost(stream.start, { err: "ungültige Kennung" });
    const events: unknown[] = [];
    const started = stream.begin((event) => events.push(event));
    await flush();
    host.answerListen({ ok: null });
    await expect(started).rejects.toBe("ungültige Kennung");
    expect(host.messages.map((m) => m.cmd)).toEqual([
      "plugin:event|listen",
      stream.start,
      "plugin:event|unlisten",
    ]);
    deliver(host.channel(), stream.progress);
    expect(events).toEqual([]);
  });

  it("rejects without starting when the subscription is refused", async () => {
    const host = streamHost(stream.start);
    const started = stream.begin(() => {});
    await flush();
    host.answerListen({ err: "not allowed" });
    await expect(started).rejects.toBe("not allowed");
    expect(host.messages.map((m) => m.cmd)).toEqual(["plugin:event|listen"]);
  });
});

describe("cancel", () => {
  async function running(stream: StreamCase) {
    const host = streamHost(stream.start);
    const events: unknown[] = [];
    const started = stream.begin((event) => events.push(event));
    await flush();
    host.answerListen({ ok: null });
    const job = await started;
    return { host, events, job };
  }

  it("of a chat stops listening first, then sends ai_chat_cancel", async () => {
    const { host, events, job } = await running(streams[0]);
    deliver(host.channel(), { type: "chunk", text: "a" });
    job.cancel();
    deliver(host.channel(), { type: "chunk", text: "b" });
    deliver(host.channel(), { type: "done" });
    await flush();
    const id = host.channel().slice("ai://".length);
    expect(host.messages.slice(2)).toEqual([
      { cmd: "plugin:event|unlisten", args: expect.objectContaining({ event: host.channel() }) },
      { cmd: "ai_chat_cancel", args: { id } },
    ]);
    expect(events).toEqual([{ type: "chunk", text: "a" }]);
  });

  it("of a chat that already ended still sends ai_chat_cancel", async () => {
    const { host, events, job } = await running(streams[0]);
    deliver(host.channel(), { type: "error", kind: "timeout", message: "" });
    job.cancel();
    await flush();
    expect(events).toEqual([{ type: "error", kind: "timeout", message: "" }]);
    expect(host.messages.slice(2).map((m) => m.cmd)).toEqual([
      "plugin:event|unlisten",
      "ai_chat_cancel",
    ]);
  });

  it("of a download keeps listening until its final cancelled error", async () => {
    const { host, events, job } = await running(streams[1]);
    job.cancel();
    await flush();
    const id = host.channel().slice("speech://dl/".length);
    expect(host.messages.slice(2)).toEqual([{ cmd: "speech_model_cancel", args: { id } }]);

    const cancelled = { phase: "error", kind: "cancelled", message: "", done: 3, total: 9 };
    deliver(host.channel(), cancelled);
    deliver(host.channel(), { phase: "download", done: 4, total: 9 });
    expect(events).toEqual([cancelled]);
    expect(host.messages.at(-1)?.cmd).toBe("plugin:event|unlisten");
  });
});

describe("speechOnLevel", () => {
  it("hands each payload to the handler until unsubscribed", async () => {
    const messages = installHost({
      "plugin:event|listen": { ok: null },
      "plugin:event|unlisten": { ok: null },
    });
    const levels: unknown[] = [];
    const stop = await bridge.speechOnLevel((level) => levels.push(level));
    expect((messages[0].args as { event: string }).event).toBe("speech://level");
    deliver("speech://level", { level: 0.5, secs: 1 });
    stop();
    deliver("speech://level", { level: 0.6, secs: 2 });
    expect(levels).toEqual([{ level: 0.5, secs: 1 }]);
  });
});

describe("the way to the host", () => {
  it("leads through the bridge module: no page code outside web/bridge imports ipc or plugins", () => {
    const lowLevel = /from\s+["'][./]*(?:bridge\/)?(ipc|plugins)["']/;
    const bypassing = pageSources()
      .filter((file) => relative(webRoot, dirname(file)) !== "bridge")
      .filter((file) => lowLevel.test(readFileSync(file, "utf8")))
      .map((file) => relative(webRoot, file));
    expect(bypassing).toEqual([]);
  });
});
