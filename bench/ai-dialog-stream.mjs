#!/usr/bin/env node
// The AI dialog's streamed answer in the running application (the test build under
// WebKitWebDriver): a provider of the benchmark's own on 127.0.0.1 streams FAST pieces at full
// speed, then SLOW pieces at 50 a second. For each slow piece: the time from leaving the
// provider to the first frame that paints it in the dialog's text (median and p90), the part
// of that until it reaches the page's event entry (the host's share), and the frames longer
// than 50 ms while streaming. Baseline in the same run: the same stream from the same host
// into a bare <pre> of the same page, with no dialog around it.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/ai-dialog-stream.mjs
//   KAVRIN_BINARY (default build/test/kavrin), FAST (default 20000), SLOW (default 250).
import { rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY ??= resolve(root, "build", "test", "kavrin");
process.env.NODE_PATH ??= join(root, "web", "node_modules");
const { launch, waitFor } = await import("../e2e/harness.mjs");
const { openaiPiece, providerServer } = await import("../e2e/provider.mjs");
const { onePromptStore, openDialog, useProvider } = await import("./ai-app.mjs");
const FAST = Number(process.env.FAST ?? 20000);
const SLOW = Number(process.env.SLOW ?? 250);

const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Slow pieces carry their number as «n»; the provider notes when each one left.
let left = new Map();
const provider = providerServer();
provider.routes.set("bench", async (_record, response) => {
  left = new Map();
  response.writeHead(200, { "content-type": "text/event-stream" });
  let batch = "";
  for (let k = 0; k < FAST; k++) {
    batch += openaiPiece(k % 50 === 49 ? "word\n" : "word ");
    if (batch.length > 16384) {
      response.write(batch);
      batch = "";
    }
  }
  response.write(batch);
  for (let k = 0; k < SLOW; k++) {
    await sleep(20);
    left.set(k, now());
    response.write(openaiPiece(` «${k}»`));
  }
  response.end(
    `data: ${JSON.stringify({ choices: [{ delta: {}, finish_reason: "stop" }] })}\n\ndata: [DONE]\n\n`,
  );
});
await provider.start();

const dataDir = onePromptStore("kv-aibench-");

// In the page: watches a text element; each time a new «n» shows up, the end of the first
// frame that paints it is noted; the arrival of each piece at the page's event entry too; frames longer than 50 ms are counted while `watching` is on.
const WATCH = `
  window.__bench = { painted: new Map(), arrived: new Map(), long: 0, frames: 0, watching: true };
  let last = performance.now();
  // A message posted now is handled once the current task, a frame's rendering included, ends.
  const afterTask = (fn) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = fn;
    channel.port2.postMessage(null);
  };
  // This callback runs first in each frame (it was queued in the one before), so inFrame is
  // true while the frame's other callbacks run and their changes are painted by this frame.
  const tick = (t) => {
    if (!window.__bench.watching) return;
    if (t - last > 50) window.__bench.long++;
    window.__bench.frames++;
    last = t;
    window.__bench.inFrame = true;
    afterTask(() => (window.__bench.inFrame = false));
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  // Notes when a piece reaches the page's event entry, before any listener runs.
  window.__benchArrive = (payload) => {
    const match = payload && payload.type === 'chunk' ? /«(\\d+)»/.exec(payload.text) : null;
    if (match) window.__bench.arrived.set(Number(match[1]), performance.timeOrigin + performance.now());
  };
  if (!window.__benchInner) {
    window.__benchInner = window.__kavrinEvent;
    window.__kavrinEvent = (name, payload) => {
      window.__benchArrive(payload);
      return window.__benchInner(name, payload);
    };
  }
  window.__benchWatch = (element) => {
    let seen = -1;
    new MutationObserver(() => {
      const text = element.textContent;
      const match = /«(\\d+)»\\s*$/.exec(text.slice(-20));
      if (!match) return;
      const n = Number(match[1]);
      if (n <= seen) return;
      seen = n;
      const note = () => window.__bench.painted.set(n, performance.timeOrigin + performance.now());
      // A change made by a frame callback is painted by that frame, any other by the next one.
      if (window.__bench.inFrame) afterTask(note);
      else requestAnimationFrame(() => afterTask(note));
    }).observe(element, { childList: true, subtree: true, characterData: true });
  };`;

function report(name, painted) {
  const delays = [];
  for (const [n, at] of painted) if (left.has(n)) delays.push(at - left.get(n));
  delays.sort((a, b) => a - b);
  const q = (p) => delays[Math.min(delays.length - 1, Math.floor(delays.length * p))];
  return { name, pieces: delays.length, median: q(0.5), p90: q(0.9) };
}

const app = await launch({ dataDir });
const { driver } = app;
try {
  await useProvider(app, waitFor, provider.base("bench"));

  // 1. The dialog.
  await driver.executeScript(WATCH);
  await openDialog(app, waitFor);
  await driver.executeScript("document.querySelector('[data-ai=\"send\"]').click()");
  await waitFor(app, "return !!document.querySelector('[data-ai=\"stream\"]')");
  await driver.executeScript("window.__benchWatch(document.querySelector('[data-ai=\"stream\"]'))");
  await waitFor(app, "return !!document.querySelector('[data-ai=\"accept\"]')", 120000);
  const dialog = await driver.executeScript(
    "window.__bench.watching = false; return { painted: [...window.__bench.painted], arrived: [...window.__bench.arrived], long: window.__bench.long, frames: window.__bench.frames }",
  );
  const dialogLeft = left;
  const dialogFigures = report("dialog", dialog.painted);
  const dialogArrived = report("dialog", dialog.arrived);
  await driver.executeScript("document.querySelector('[data-ai=\"discard\"]').click()");

  // 2. The same stream into a bare <pre> through the host's event channel.
  await driver.executeScript(WATCH);
  await driver.executeAsyncScript(
    `const [url, done] = [arguments[0], arguments[arguments.length - 1]];
     const pre = document.createElement('pre');
     document.body.append(pre);
     window.__benchWatch(pre);
     const id = crypto.randomUUID().replaceAll('-', '');
     const page = window.__kavrinEvent;
     window.__kavrinEvent = (name, payload) => {
       if (name !== 'ai://' + id) return page ? page(name, payload) : Promise.resolve();
       if (payload.type === 'chunk') {
         window.__benchArrive(payload);
         pre.append(payload.text);
       }
       else window.__benchDone = true;
       return Promise.resolve();
     };
     const post = (cmd, args) => window.webkit.messageHandlers.kavrin.postMessage({ cmd, args });
     post('plugin:event|listen', { event: 'ai://' + id, handler: 990001 })
       .then(() => post('ai_chat_start', { id, request: { base_url: url, api_key: null, model: 'bench', messages: [{ role: 'user', content: 'x' }], api: 'openai' } }))
       .then(() => done(true), (e) => done(String(e)));`,
    provider.base("bench"),
  );
  await waitFor(app, "return window.__benchDone === true", 120000);
  const bare = await driver.executeScript(
    "window.__bench.watching = false; return { painted: [...window.__bench.painted], arrived: [...window.__bench.arrived], long: window.__bench.long, frames: window.__bench.frames }",
  );
  const bareFigures = report("bare <pre>", bare.painted);
  const arrivedFigures = report("bare <pre>", bare.arrived);
  if (process.env.PROBE)
    for (const [run, times] of [
      ["dialog", dialogLeft],
      ["bare", left],
    ])
      for (const [n, at] of times) console.log(`PROBE left ${run} ${at.toFixed(3)} «${n}»`);

  console.log(
    `pieces: ${FAST} at full speed, then ${SLOW} at 50 a second (dialog saw ${dialogLeft.size})`,
  );
  console.log("from leaving the provider to the painted frame, slow pieces:");
  for (const f of [dialogFigures, bareFigures]) {
    console.log(
      `  ${f.name.padEnd(12)} median ${f.median?.toFixed(1)} ms, p90 ${f.p90?.toFixed(1)} ms (${f.pieces} pieces)`,
    );
  }
  console.log("of which from leaving the provider to the page's event entry:");
  for (const f of [dialogArrived, arrivedFigures]) {
    console.log(
      `  ${f.name.padEnd(12)} median ${f.median?.toFixed(1)} ms, p90 ${f.p90?.toFixed(1)} ms`,
    );
  }
  console.log("frames longer than 50 ms while streaming:");
  console.log(`  dialog       ${dialog.long} of ${dialog.frames}`);
  console.log(`  bare <pre>   ${bare.long} of ${bare.frames}`);
} finally {
  await app.quit();
  await provider.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
