#!/usr/bin/env node
// A fast AI stream in the running application (the test build under WebKitWebDriver) against
// curl's own transfer time for the same stream from the same provider, in the same run.
// The provider, the benchmark's own on 127.0.0.1, sends PIECES pieces of answer text as fast
// as it can (the same bytes to both). The application's figure runs from the page's request
// (its ai_chat_start message) to the last piece having arrived in the AI dialog's text in the
// page; curl's is its -w %{time_total}. Rounds alternate between the two.
// Second figures: the same stream into a bare listener of the same page (no dialog), and the
// last piece at the page's event entry.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/ai-stream.mjs
//   KAVRIN_BINARY (default build/test/kavrin), PIECES (default 20000), ROUNDS (default 5).
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { promisify } from "node:util";
import { onePromptStore, openDialog, useProvider } from "./ai-app.mjs";
import { runningApp } from "./running-app.mjs";

const { launch, waitFor } = await runningApp();
const { openaiPiece, providerServer } = await import("../e2e/provider.mjs");
const PIECES = Number(process.env.PIECES ?? 20000);
const ROUNDS = Number(process.env.ROUNDS ?? 5);
const LAST = "«end»";

// Short pieces as a model streams them, a line break now and then, and a last one to look for.
let body = "";
for (let k = 0; k < PIECES - 1; k++) body += openaiPiece(k % 50 === 49 ? "word\n" : "word ");
body += openaiPiece(LAST);
body += `data: ${JSON.stringify({ choices: [{ delta: {}, finish_reason: "stop" }] })}\n\n`;
body += "data: [DONE]\n\n";

const provider = providerServer();
provider.routes.set("bench", (_record, response) => {
  response.writeHead(200, { "content-type": "text/event-stream" });
  for (let at = 0; at < body.length; at += 16384) response.write(body.slice(at, at + 16384));
  response.end();
});
await provider.start();
const url = provider.base("bench");

async function curlRound() {
  const { stdout } = await promisify(execFile)("curl", [
    "-s",
    "-N",
    "-o",
    "/dev/null",
    "-w",
    "%{time_total}",
    "-X",
    "POST",
    "-H",
    "Content-Type: application/json",
    "--data",
    JSON.stringify({ messages: [{ role: "user", content: "x" }], model: "bench", stream: true }),
    `${url}/chat/completions`,
  ]);
  return Number(stdout) * 1000;
}

const dataDir = onePromptStore("kv-aistream-");

// In the page: notes when the request leaves (the ai_chat_start message), when the last piece
// reaches the page's event entry and when it is in the watched element's text.
const WATCH = `
  const last = arguments[0];
  const bench = (window.__bench = { sent: 0, entry: 0, shown: 0 });
  const handler = window.webkit.messageHandlers.kavrin;
  if (!window.__benchPost) {
    window.__benchPost = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      if (typeof message === "string" && message.includes('"cmd":"ai_chat_start"'))
        window.__bench.sent = performance.now();
      return window.__benchPost(message);
    };
    const inner = window.__kavrinEvent;
    window.__kavrinEvent = (name, payload) => {
      if (payload && payload.text === last) window.__bench.entry = performance.now();
      return inner(name, payload);
    };
  }
  window.__benchWatch = (element) =>
    new MutationObserver((_, observer) => {
      if (!element.textContent.endsWith(last)) return;
      bench.shown = performance.now();
      observer.disconnect();
    }).observe(element, { childList: true, subtree: true, characterData: true });`;

async function dialogRound(app) {
  const { driver } = app;
  await driver.executeScript(WATCH, LAST);
  await openDialog(app, waitFor);
  // The element the answer streams into is there once the request is on its way; the watch
  // is set in the same task as the click, before any event can arrive.
  await driver.executeScript(`
    document.querySelector('[data-ai="send"]').click();
    const wait = () => {
      const element = document.querySelector('[data-ai="stream"]');
      if (element) window.__benchWatch(element);
      else requestAnimationFrame(wait);
    };
    wait();`);
  await waitFor(app, "return !!document.querySelector('[data-ai=\"accept\"]')", 120000);
  const times = await driver.executeScript("return window.__bench");
  await driver.executeScript("document.querySelector('[data-ai=\"discard\"]').click()");
  await waitFor(app, 'return !document.querySelector(\'[data-ai="stream"], [data-ai="answer"]\')');
  return times;
}

// The same stream into a listener of the page's bridge that keeps the text and nothing else.
async function bareRound(app) {
  const { driver } = app;
  await driver.executeScript(WATCH, LAST);
  await driver.executeAsyncScript(
    `const [url, done] = [arguments[0], arguments[arguments.length - 1]];
     const pre = document.createElement('pre');
     document.body.append(pre);
     window.__benchWatch(pre);
     const id = crypto.randomUUID().replaceAll('-', '');
     let text = '';
     const page = window.__kavrinEvent;
     window.__kavrinEvent = (name, payload) => {
       if (name !== 'ai://' + id) return page(name, payload);
       if (payload.type === 'chunk') {
         if (payload.text === arguments[1]) window.__bench.entry = performance.now();
         text += payload.text;
       } else {
         pre.textContent = text;
         window.__kavrinEvent = page;
         window.__benchDone = true;
       }
       return Promise.resolve();
     };
     window.__benchDone = false;
     const post = (cmd, args) => window.webkit.messageHandlers.kavrin.postMessage(JSON.stringify({ cmd, args }));
     post('plugin:event|listen', { event: 'ai://' + id, handler: 990001 })
       .then(() => post('ai_chat_start', { id, request: { base_url: url, api_key: null, model: 'bench', messages: [{ role: 'user', content: 'x' }], api: 'openai' } }))
       .then(() => done(true), (e) => done(String(e)));`,
    url,
    LAST,
  );
  await waitFor(app, "return window.__benchDone === true", 120000);
  const times = await driver.executeScript(
    "document.querySelector('body > pre:last-of-type').remove(); return window.__bench",
  );
  return times;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const best = (values) => Math.min(...values);

const app = await launch({ dataDir });
try {
  await useProvider(app, waitFor, url);

  const curl = [];
  const dialog = { shown: [], entry: [] };
  const bare = { shown: [], entry: [] };
  // A first round of each warms up the page and the connections; it is not counted.
  for (let round = 0; round <= ROUNDS; round++) {
    const c = await curlRound();
    const d = await dialogRound(app);
    const b = await bareRound(app);
    if (round === 0) continue;
    curl.push(c);
    dialog.shown.push(d.shown - d.sent);
    dialog.entry.push(d.entry - d.sent);
    bare.shown.push(b.shown - b.sent);
    bare.entry.push(b.entry - b.sent);
  }

  const row = (label, values) =>
    console.log(
      `${label.padEnd(44)} median ${median(values).toFixed(1).padStart(7)} ms, best ${best(values).toFixed(1).padStart(7)} ms, ratio to curl: median ${(median(values) / median(curl)).toFixed(2)}, best ${(best(values) / best(curl)).toFixed(2)}`,
    );
  console.log(
    `pieces: ${PIECES}, ${(body.length / 1e6).toFixed(2)} MB; ${ROUNDS} rounds of each, alternating; figures carry the machine's load`,
  );
  console.log(
    `curl, time_total                             median ${median(curl).toFixed(1).padStart(7)} ms, best ${best(curl).toFixed(1).padStart(7)} ms`,
  );
  row("application, last piece in the dialog's text", dialog.shown);
  row("  of which at the page's event entry", dialog.entry);
  row("bare listener, last piece in the page", bare.shown);
  row("  of which at the page's event entry", bare.entry);
  const perPiece = ((median(dialog.shown) - median(curl)) * 1000) / PIECES;
  console.log(`added per piece (dialog, medians): ${perPiece.toFixed(2)} us (aim: ratio <= 1.5)`);
} finally {
  await app.quit();
  await provider.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
