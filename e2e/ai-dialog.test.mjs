// The AI settings and dialog in the real window, against a provider of the test's own on
// 127.0.0.1: a new user sets up a local server and picks a model from its list, improves a
// selection that holds a linked block (the block leaves only as its placeholder and stays as it
// was), generates into an empty prompt, cancels mid-stream, and sees each error with its text.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { editorShown, launch, waitFor } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { openaiPiece, providerServer, sleep, streamPieces } from "./provider.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-ai-e2e-"));
const provider = providerServer();
let app;
let keyring;
const SECRET = "sk-e2e-secret-key";

// Each chat request takes the next planned answer.
const plan = [];
let lastChat = null;
let aborted = false;

const LINKED = "Before\nLINKED TEXT HERE\nAfter";

before(async () => {
  await provider.start();
  provider.routes.set("local", (record, response, request) => {
    if (record.path === "/v1/models") {
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ data: [{ id: "m-two" }, { id: "m-one" }] }));
      return;
    }
    lastChat = JSON.parse(record.body);
    request.socket.once("close", () => (aborted = true));
    const answer = plan.shift() ?? ((res) => res.writeHead(500).end());
    answer(response);
  });

  const dir = join(work, "data");
  mkdirSync(dir, { recursive: true });
  const ref = { kind: "block", srcId: "b1", title: "Rolle", rev: "1", base: "LINKED TEXT HERE" };
  const tabs = [
    {
      id: "t1",
      title: "Prompt",
      content: LINKED,
      vars: {},
      anchors: [{ id: "a1", from: 7, to: 23, ref }],
    },
  ];
  const library = [
    { id: "b1", kind: "snippet", title: "Rolle", content: "LINKED TEXT HERE", version: 1 },
  ];
  const state = { tabs, activeId: "t1", library, libFolders: [], nodes: [] };
  writeFileSync(join(dir, "state.json"), JSON.stringify({ state }));
  keyring = await startKeyring();
  app = await launch({ dataDir: dir, env: keyring.env });
  await app.driver.executeScript("localStorage.setItem('kv.lang', 'en')");
  await app.driver.navigate().refresh();
  await editorShown(app);
});

after(async () => {
  await app?.quit();
  await keyring?.stop();
  await provider.stop();
  rmSync(work, { recursive: true, force: true });
});

const find = (css) => app.driver.findElement(By.css(css));
const click = async (css) => (await find(css)).click();
const text = (css) =>
  app.driver.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, css);
const editorText = () =>
  app.driver.executeScript("return window.__kavrinAutomation.editor().state.doc.toString()");

async function typeInto(css, value) {
  await click(css);
  await app.driver
    .actions()
    .keyDown(Key.CONTROL)
    .sendKeys("a")
    .keyUp(Key.CONTROL)
    .sendKeys(Key.BACK_SPACE)
    .perform();
  await (await find(css)).sendKeys(value);
}

function stream(pieces, { finish = "stop", pause = 15 } = {}) {
  return (response) =>
    streamPieces(response, [
      ...pieces.map(openaiPiece),
      `data: ${JSON.stringify({ choices: [{ delta: {}, finish_reason: finish }] })}\n\n`,
      "data: [DONE]\n\n",
    ]).catch(() => {});
}

function status(code, body) {
  return (response) => {
    response.writeHead(code, { "content-type": "application/json" });
    response.end(JSON.stringify(body));
  };
}

async function openDialog(from, to) {
  await app.driver.executeScript(
    `const view = window.__kavrinAutomation.editor();
     view.dispatch({ selection: { anchor: arguments[0], head: arguments[1] } });
     view.focus();`,
    from,
    to,
  );
  await click('.editor-bar [data-act="ai"]');
  await waitFor(app, "return !!document.querySelector('[data-dialog=\"ai\"]')");
}

test("a local server is set up in the settings and its models are offered", async () => {
  await click(".app-menu-btn");
  await click('.main-menu [data-id="settings"]');
  await click('[data-settings-tab="ai"]');
  // The key's field comes once the credential store has answered, and the centred dialog grows
  // with it: the clicks wait for it so that they land where they aim.
  await waitFor(app, "return !!document.querySelector('[data-ai-set=\"keyField\"]')", 10000);
  await click('[data-ai-set="provider"] [data-value="custom"]');
  await typeInto('[data-ai-set="url"]', provider.base("local"));
  await click('[data-ai-set="load"]');
  assert.equal(
    await waitFor(app, "return document.querySelector('[data-ai-set=\"status\"]')?.textContent"),
    "2 models found",
  );
  await click('[data-ai-set="models"] [data-model="m-one"]');
  const stored = JSON.parse(await app.driver.executeScript("return localStorage.getItem('kv.ai')"));
  assert.deepEqual(
    { provider: stored.provider, url: stored.url, model: stored.model },
    { provider: "custom", url: provider.base("local"), model: "m-one" },
  );
  // The key goes to the credential store; the panel only says that one is saved.
  await typeInto('[data-ai-set="keyField"]', SECRET);
  await click('[data-ai-set="keySave"]');
  assert.equal(
    await waitFor(app, "return document.querySelector('[data-ai-set=\"keySaved\"]')?.textContent"),
    "Key saved",
  );
  await click('[data-dialog="settings"] .dialog-head button');
});

test("improving a selection sends its linked block only as a placeholder and keeps it", async () => {
  await openDialog(0, LINKED.length);
  assert.equal(await text('[data-ai="sent"]'), "Before\n[Block 1: Rolle]\nAfter");
  assert.equal(await text('[data-ai="held"] li'), "[Block 1: Rolle] · v1");
  assert.equal(
    await text('[data-ai="target"]'),
    "Local (127.0.0.1) – the text does not leave this computer",
  );

  plan.push(stream(["Better ", "before [Block 1: Rolle]", " better after"]));
  await click('[data-ai="send"]');
  await waitFor(app, "return document.querySelector('[data-ai=\"accept\"]')?.disabled === false");
  const sent = JSON.stringify(lastChat.messages);
  assert.ok(sent.includes("[Block 1: Rolle]"));
  assert.ok(!sent.includes("LINKED TEXT HERE"));
  assert.equal(lastChat.model, "m-one");
  assert.equal(provider.seen.at(-1).headers.authorization, `Bearer ${SECRET}`);
  await click('[data-ai="accept"]');

  // The model joined the block to its neighbours: it is put back on its own line, unchanged.
  assert.equal(await editorText(), "Better before\nLINKED TEXT HERE\nbetter after");
  const anchors = await app.driver.executeScript(
    "return window.__kavrinAutomation.docs.getState().tabs[0].anchors.map((a) => [a.from, a.to, a.ref.srcId])",
  );
  await waitFor(
    app,
    "return window.__kavrinAutomation.docs.getState().tabs[0].content.startsWith('Better')",
  );
  assert.deepEqual(anchors, [[14, 30, "b1"]]);
  assert.equal(await text('[data-dialog="ai"]'), null);
});

test("an answer that drops the block cannot be accepted", async () => {
  const before = await editorText();
  await openDialog(0, before.length);
  plan.push(stream(["Everything rewritten."]));
  await click('[data-ai="send"]');
  assert.equal(
    await waitFor(app, "return document.querySelector('[data-ai=\"problem\"]')?.textContent"),
    "The AI removed or changed a block ([Block 1: Rolle]). Accepting is blocked, please try again.",
  );
  assert.equal(
    await app.driver.executeScript(
      "return document.querySelector('[data-ai=\"accept\"]').disabled",
    ),
    true,
  );
  await click('[data-ai="discard"]');
  assert.equal(await editorText(), before);
});

test("cancelling mid-stream stops the request and returns to the form", async () => {
  aborted = false;
  plan.push(async (response) => {
    response.writeHead(200, { "content-type": "text/event-stream" });
    response.write(openaiPiece("First piece"));
    await sleep(20000);
    response.end();
  });
  await openDialog(0, 6);
  await click('[data-ai="send"]');
  await waitFor(
    app,
    "return document.querySelector('[data-ai=\"stream\"]')?.textContent === 'First piece'",
  );
  await click('[data-ai="stop"]');
  await waitFor(app, "return !!document.querySelector('[data-ai=\"send\"]')");
  await app.driver.wait(async () => aborted, 5000);
  await app.driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
  await waitFor(app, "return !document.querySelector('[data-dialog=\"ai\"]')");
});

test("each error is shown with its text", async () => {
  const cases = [
    [
      status(401, { error: { message: "bad key" } }),
      "unauthorized",
      "The server refused access. Check the key in the settings.",
    ],
    [
      status(404, { error: { message: "no such model" } }),
      "model_missing",
      "The model “m-one” does not exist on the server. In LM Studio it must be loaded, in Ollama pulled first with “ollama pull”.",
    ],
    [
      status(429, { error: { message: "slow down" } }),
      "rate_limit",
      "The server reports too many requests. Please try again later.",
    ],
    [
      status(500, { error: { message: "it broke" } }),
      "server",
      "The server reports an error: it broke",
    ],
    [
      status(529, { error: { message: "busy" } }),
      "overloaded",
      "The service is overloaded right now. Please try again in a moment.",
    ],
    [
      status(402, { error: { message: "no credit" } }),
      "billing",
      "No credit left or spending limit reached: no credit Check your account with the provider.",
    ],
    [
      stream(["cut"], { finish: "length" }),
      "truncated",
      "The answer was too long and got cut off. Select a shorter passage.",
    ],
    [
      (res) =>
        res.writeHead(200, { "content-type": "text/event-stream" }).end("data: {not json\n\n"),
      "bad_response",
      null,
    ],
  ];
  await openDialog(0, 6);
  for (const [answer, kind, message] of cases) {
    plan.push(answer);
    await click('[data-ai="send"]');
    const shown = await waitFor(
      app,
      `const e = document.querySelector('[data-ai="error"]'); return e && e.dataset.kind === ${JSON.stringify(kind)} && e.textContent`,
    );
    if (message) assert.equal(shown, message);
    else assert.match(shown, /^Unexpected answer from the server: /);
  }
  await click('[data-dialog="ai"] .dialog-head button');
});

test("an address nothing answers at and one the host refuses give their texts", async () => {
  const closed = provider.base("local").replace(/:\d+\//, ":9/");
  for (const [address, kind, message] of [
    [
      closed,
      "unreachable",
      "The server at 127.0.0.1 is not reachable. Is Ollama or LM Studio running?",
    ],
    [
      provider.base("local").toUpperCase(),
      "bad_url",
      "The server address is invalid. Check the settings.",
    ],
  ]) {
    await click(".app-menu-btn");
    await click('.main-menu [data-id="settings"]');
    await typeInto('[data-ai-set="url"]', address);
    await click('[data-dialog="settings"] .dialog-head button');
    await openDialog(0, 6);
    await click('[data-ai="send"]');
    assert.equal(
      await waitFor(
        app,
        `const e = document.querySelector('[data-ai="error"]'); return e?.dataset.kind === ${JSON.stringify(kind)} && e.textContent`,
        10000,
      ),
      message,
    );
    await click('[data-dialog="ai"] .dialog-head button');
  }
  await click(".app-menu-btn");
  await click('.main-menu [data-id="settings"]');
  await typeInto('[data-ai-set="url"]', provider.base("local"));
  await click('[data-dialog="settings"] .dialog-head button');
});

test("text is generated into an empty prompt at the cursor", async () => {
  await app.driver.executeScript(
    "window.__kavrinAutomation.docs.getState().addTab({ title: 'Empty', content: '', vars: {}, anchors: [] })",
  );
  await waitFor(app, "return window.__kavrinAutomation.editor()?.state.doc.length === 0");
  await openDialog(0, 0);
  assert.equal(await text('[data-dialog="ai"] h3'), "AI help: Generate text");
  await typeInto('[data-ai="request"]', "A welcome");
  plan.push(stream(["  Welcome, ", "dear customers!  "]));
  await click('[data-ai="send"]');
  await waitFor(app, "return document.querySelector('[data-ai=\"accept\"]')?.disabled === false");
  assert.equal(lastChat.messages[1].content, "A welcome");
  await click('[data-ai="accept"]');
  assert.equal(await editorText(), "Welcome, dear customers!");
});

test("the key is kept in no setting and no store file", async () => {
  const storage = await app.driver.executeScript("return JSON.stringify({ ...localStorage })");
  assert.ok(!storage.includes(SECRET));
  for (const name of readdirSync(app.dataDir)) {
    if (name.endsWith(".json")) {
      assert.ok(!readFileSync(join(app.dataDir, name), "utf8").includes(SECRET), name);
    }
  }
});

test("a selection that cuts into a block opens no dialog and says why", async () => {
  await app.driver.executeScript("window.__kavrinAutomation.docs.getState().setActive('t1')");
  await waitFor(
    app,
    "return window.__kavrinAutomation.editor()?.state.doc.toString().includes('LINKED')",
  );
  await app.driver.executeScript(
    `const view = window.__kavrinAutomation.editor();
     view.dispatch({ selection: { anchor: 2, head: 20 } });
     view.focus();`,
  );
  await click('.editor-bar [data-act="ai"]');
  await waitFor(
    app,
    `return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes("The selection cuts into a block."))`,
  );
  assert.equal(await text('[data-dialog="ai"]'), null);
});
