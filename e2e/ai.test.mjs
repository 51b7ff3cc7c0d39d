// The AI assistant's host commands end to end: from the main page of the running application
// against a provider of the test's own on 127.0.0.1 that answers in both wire styles.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launch } from "./harness.mjs";

import {
  newId,
  openaiPiece,
  anthropicEvent,
  anthropicText,
  providerServer,
  sleep,
  streamPieces,
} from "./provider.mjs";

describe("AI commands from the page", () => {
  let app;
  const provider = providerServer();

  before(async () => {
    await provider.start();
    app = await launch();
  });
  after(async () => {
    await app?.quit();
    await provider.stop();
  });

  // Starts a chat from the page with its channel already listened to; resolves the id.
  async function startChat(request) {
    const id = newId();
    await app.listen(`ai://${id}`);
    assert.deepEqual(await app.reply("ai_chat_start", { id, request }), {
      ok: null,
    });
    return id;
  }

  // The chat's events up to its final one; then checks that nothing more arrives.
  async function finalEvents(id) {
    const channel = `ai://${id}`;
    await app.driver.wait(
      async () => (await app.events(channel)).some((e) => e.type !== "chunk"),
      10000,
    );
    await sleep(300);
    await app.invoke("plugin:app|version");
    return app.events(channel);
  }

  test("the model list is filtered by style, sorted by bytes and without duplicates", async () => {
    const ids = [
      "gpt-4o",
      "text-embedding-3-small",
      "whisper-1",
      "B",
      "dall-e-3",
      "a",
      "gpt-4o",
      "search-x",
      7,
    ];
    provider.routes.set("models", (record, response) => {
      response.writeHead(200, { "content-type": "application/json" });
      response.end(
        JSON.stringify({
          object: "list",
          data: ids.map((id) => ({ id, object: "model" })),
        }),
      );
    });
    const before = provider.seen.length;

    const openai = await app.invoke("ai_models", {
      baseUrl: `${provider.base("models")}/`,
      apiKey: "sk-e2e",
      api: "openai",
    });
    assert.deepEqual(openai, ["B", "a", "gpt-4o"]);
    const anthropic = await app.invoke("ai_models", {
      baseUrl: provider.base("models"),
      apiKey: "sk-ant",
      api: "anthropic",
    });
    assert.deepEqual(anthropic, [
      "B",
      "a",
      "dall-e-3",
      "gpt-4o",
      "search-x",
      "text-embedding-3-small",
      "whisper-1",
    ]);
    // Without a key and without a style: the openai style, no key header.
    assert.deepEqual(await app.invoke("ai_models", { baseUrl: provider.base("models") }), openai);

    const [first, second, third] = provider.seen.slice(before);
    assert.equal(first.method, "GET");
    assert.equal(first.path, "/v1/models");
    assert.equal(first.headers.authorization, "Bearer sk-e2e");
    assert.equal(first.headers["x-api-key"], undefined);
    assert.equal(second.path, "/v1/models?limit=1000");
    assert.equal(second.headers["x-api-key"], "sk-ant");
    assert.equal(second.headers["anthropic-version"], "2023-06-01");
    assert.equal(second.headers.authorization, undefined);
    assert.equal(third.headers.authorization, undefined);
  });

  test("failing answers of the model list give their error kinds", async () => {
    provider.routes.set("denied", (record, response) => {
      response.writeHead(401, { "content-type": "application/json" });
      response.end(
        JSON.stringify({
          error: {
            message: "Incorrect API key provided",
            type: "invalid_request_error",
          },
        }),
      );
    });
    provider.routes.set("html", (record, response) => {
      response.writeHead(200, { "content-type": "text/html" });
      response.end("<html><body>welcome</body></html>");
    });
    const cases = [
      {
        baseUrl: provider.base("denied"),
        err: { kind: "unauthorized", message: "Incorrect API key provided" },
      },
      {
        baseUrl: provider.base("html"),
        err: { kind: "bad_response", message: "unlesbare Modellliste" },
      },
      {
        baseUrl: "ftp://127.0.0.1/v1",
        err: { kind: "bad_url", message: "ungültige Adresse" },
      },
    ];
    for (const { baseUrl, err } of cases) {
      assert.deepEqual(
        await app.reply("ai_models", { baseUrl, apiKey: "sk-e2e" }),
        { err },
        baseUrl,
      );
    }
  });

  test("an openai-style chat streams its pieces in order, then one done", async () => {
    const texts = ["Gr", "ü", "n", " ist", "\n", " schön"];
    let received;
    provider.routes.set("oa", async (record, response) => {
      received = record;
      const role = `data: ${JSON.stringify({ choices: [{ index: 0, delta: { role: "assistant", content: "" }, finish_reason: null }] })}\n\n`;
      const stop = `data: ${JSON.stringify({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] })}\n\n`;
      const body =
        role + texts.map(openaiPiece).join("") + ": keep-alive\n\n" + stop + "data: [DONE]\n\n";
      // Cut at odd places: inside lines, inside "data:" and between the two bytes of "ü".
      const bytes = Buffer.from(body, "utf8");
      const umlaut = bytes.indexOf(Buffer.from("ü", "utf8"));
      const cuts = [3, umlaut + 1, bytes.indexOf("data", umlaut) + 2, bytes.length];
      const pieces = [];
      let from = 0;
      for (const cut of cuts) {
        pieces.push(bytes.subarray(from, cut));
        from = cut;
      }
      pieces.push(openaiPiece("after the end"));
      await streamPieces(response, pieces);
    });
    const messages = [
      { role: "system", content: "S" },
      { role: "user", content: "hi" },
    ];
    const id = await startChat({
      base_url: `${provider.base("oa")}/`,
      api_key: "sk-e2e",
      model: "gpt-4o",
      messages,
    });
    const events = await finalEvents(id);
    assert.deepEqual(events, [...texts.map((text) => ({ type: "chunk", text })), { type: "done" }]);

    assert.equal(received.method, "POST");
    assert.equal(received.path, "/v1/chat/completions");
    assert.equal(received.headers.authorization, "Bearer sk-e2e");
    assert.equal(received.headers["content-type"], "application/json");
    assert.equal(
      received.body,
      JSON.stringify({
        messages: messages.map(({ role, content }) => ({ content, role })),
        model: "gpt-4o",
        stream: true,
      }),
    );
  });

  test("an anthropic-style chat streams its pieces in order, then one done", async () => {
    let received;
    provider.routes.set("an", async (record, response) => {
      received = record;
      await streamPieces(response, [
        anthropicEvent("message_start", {
          type: "message_start",
          message: { id: "msg_1", role: "assistant", content: [] },
        }),
        anthropicEvent("content_block_start", {
          type: "content_block_start",
          index: 0,
          content_block: { type: "text", text: "" },
        }),
        anthropicEvent("ping", { type: "ping" }),
        anthropicText("Hallo"),
        anthropicText(", Welt"),
        anthropicEvent("content_block_stop", {
          type: "content_block_stop",
          index: 0,
        }),
        anthropicEvent("message_delta", {
          type: "message_delta",
          delta: { stop_reason: "end_turn" },
        }),
        anthropicEvent("message_stop", { type: "message_stop" }) + anthropicText("never"),
      ]);
    });
    const id = await startChat({
      base_url: provider.base("an"),
      api_key: "sk-ant",
      model: "claude",
      messages: [
        { role: "system", content: "A" },
        { role: "user", content: "hi" },
        { role: "system", content: "B" },
      ],
      api: "anthropic",
    });
    const events = await finalEvents(id);
    assert.deepEqual(events, [
      { type: "chunk", text: "Hallo" },
      { type: "chunk", text: ", Welt" },
      { type: "done" },
    ]);
    assert.equal(received.path, "/v1/messages");
    assert.equal(received.headers["x-api-key"], "sk-ant");
    assert.equal(received.headers["anthropic-version"], "2023-06-01");
    assert.equal(received.headers.authorization, undefined);
    assert.equal(
      received.body,
      JSON.stringify({
        max_tokens: 16000,
        messages: [{ content: "hi", role: "user" }],
        model: "claude",
        stream: true,
        system: "A\n\nB",
      }),
    );
  });

  test("failing chats end with one error event of their kind", async () => {
    provider.routes.set("chat-denied", (record, response) => {
      response.writeHead(401, { "content-type": "application/json" });
      response.end(
        JSON.stringify({
          error: { type: "authentication_error", message: "invalid x-api-key" },
        }),
      );
    });
    provider.routes.set("chat-overloaded", (record, response) => {
      response.writeHead(529, { "content-type": "application/json" });
      response.end(
        JSON.stringify({
          error: { type: "overloaded_error", message: "Overloaded" },
        }),
      );
    });
    provider.routes.set("chat-cut", async (record, response) => {
      await streamPieces(response, [
        openaiPiece("a"),
        `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: "b" }, finish_reason: "length" }] })}\n\n`,
      ]);
    });
    const cases = [
      {
        route: "chat-denied",
        api: "anthropic",
        events: [{ type: "error", kind: "unauthorized", message: "invalid x-api-key" }],
      },
      {
        route: "chat-overloaded",
        api: "anthropic",
        events: [{ type: "error", kind: "overloaded", message: "Overloaded" }],
      },
      {
        route: "chat-cut",
        api: "openai",
        events: [
          { type: "chunk", text: "a" },
          { type: "error", kind: "truncated", message: "" },
        ],
      },
      {
        base: "file:///etc/passwd",
        api: "openai",
        events: [{ type: "error", kind: "bad_url", message: "ungültige Adresse" }],
      },
    ];
    for (const { route, base, api, events } of cases) {
      const id = await startChat({
        base_url: base ?? provider.base(route),
        api_key: "k",
        model: "m",
        messages: [],
        api,
      });
      assert.deepEqual(await finalEvents(id), events, route ?? base);
    }
  });

  test("a cancelled chat sends nothing more and its connection closes", async () => {
    let closed;
    const isClosed = new Promise((resolve) => (closed = resolve));
    provider.routes.set("held", (record, response, request) => {
      response.writeHead(200, { "content-type": "text/event-stream" });
      response.write(openaiPiece("first"));
      request.socket.on("close", closed);
      // More text follows later, after the cancel; it must not reach the page.
      setTimeout(() => response.writable && response.write(openaiPiece("late")), 500);
    });
    const id = await startChat({
      base_url: provider.base("held"),
      api_key: null,
      model: "m",
      messages: [],
    });
    assert.deepEqual(await app.waitForEvents(`ai://${id}`, 1), [{ type: "chunk", text: "first" }]);
    assert.deepEqual(await app.reply("ai_chat_cancel", { id }), { ok: null });
    await Promise.race([isClosed, sleep(3000).then(() => assert.fail("connection still open"))]);
    await sleep(700);
    assert.deepEqual(await app.events(`ai://${id}`), [{ type: "chunk", text: "first" }]);
    // A second cancel, and one for an id never started, are harmless.
    assert.deepEqual(await app.reply("ai_chat_cancel", { id }), { ok: null });
    assert.deepEqual(await app.reply("ai_chat_cancel", { id: "never" }), {
      ok: null,
    });
  });

  test("a bad id or request is refused before anything starts", async () => {
    const request = { base_url: provider.base("oa"), model: "m", messages: [] };
    assert.deepEqual(await app.reply("ai_chat_start", { id: "bad id", request }), {
      err: "ungültige Kennung",
    });
    const refused = await app.reply("ai_chat_start", {
      id: newId(),
      request: { ...request, api: "Anthropic" },
    });
    assert.match(refused.err, /^invalid args `request` for command `ai_chat_start`: /);

    // The page's message as JSON text (as the bridge sends it) with a key given twice: the
    // request is refused rather than read with the last value.
    const text =
      `{"cmd":"ai_chat_start","args":{"id":"${newId()}","request":` +
      `{"base_url":"${provider.base("oa")}","model":"a","model":"b","messages":[]}}}`;
    const answer = await app.driver.executeAsyncScript(
      `const [text, done] = arguments;
       window.webkit.messageHandlers.kavrin.postMessage(text).then(done, (e) => done(String(e)));`,
      text,
    );
    assert.deepEqual(JSON.parse(answer), {
      err: "invalid args `request` for command `ai_chat_start`: duplicate field `model`",
    });
  });
});
