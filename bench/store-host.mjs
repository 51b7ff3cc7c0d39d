#!/usr/bin/env node
// Loading and saving the document store through the host, in the running application, at 2, 10
// and 21 MB of store file (bench/store-data.mjs), against JSON.parse and JSON.stringify of the
// same value in the same page. Measured through WebKitWebDriver in a test build:
//   - load: the page opens a copy of the store file not open yet through the store plugin and
//     gets its value (the host reads and checks the file, the reply crosses the channel, the
//     page parses it), against JSON.parse of the value's text in the page;
//   - save: a key typed into the editor, until state.json on disk has been replaced, less the
//     500 ms pause the page waits after typing; against JSON.stringify of the stored value in
//     the page (the page's own part of a save, with nothing else);
//   - both baselines work on a copy of the value made in the page from UTF-8 bytes, so they do
//     not depend on the form in which the channel delivered the value's strings;
//   - the page's part alone: set and save through the channel as the page sends them;
//   - main: the longest time the host's main thread (the window's) was busy at once during
//     the typed save (a 1 ms probe timer on its main loop), as the main thread's own processor
//     time, and as time passed between two turns of its loop (which on a loaded machine also
//     holds the time it waited for a processor);
//   - host memory: the host process's PSS and RSS after the start and after the runs (which
//     leave one more store of the same size open per run).
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/store-host.mjs
//   KAVRIN_BINARY (default build/test/kavrin), SIZES (default "0.1,0.5,1" of the 21 MB store),
//   RUNS (default 5).
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { generate } from "./store-data.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY = resolve(process.env.KAVRIN_BINARY ?? join(root, "build/test/kavrin"));
const { launch } = await import("../e2e/harness.mjs");
const require = createRequire(join(root, "web/package.json"));
const { By } = require("selenium-webdriver");

const SCALES = (process.env.SIZES ?? "0.1,0.5,1").split(",").map(Number);
const RUNS = Number(process.env.RUNS ?? 5);
const DEBOUNCE_MS = 500;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// In the page: the plugin's calls exactly as the page's channel sends them, timed.
const PAGE_LOAD = `
const [name, done] = arguments;
// The page's channel (web/bridge/ipc.ts): a message longer than 256 Ki characters is posted
// to the channel's path in pieces of 1 Mi characters (the first with the text's length) and
// then sent as "=id:"; a long reply comes as "~token" and is fetched from the channel's path.
const h = window.webkit.messageHandlers.kavrin;
const MESSAGE_LENGTH = 256 * 1024;
const BODY_LENGTH = 1024 * 1024;
let nextId = 1;
const post = async (text) => {
  let answer;
  if (text.length <= MESSAGE_LENGTH) {
    answer = await h.postMessage(text);
  } else {
    const id = nextId++;
    for (let at = 0; at < text.length; ) {
      let end = Math.min(at + BODY_LENGTH, text.length);
      const unit = text.charCodeAt(end - 1);
      if (end < text.length && unit >= 0xd800 && unit <= 0xdbff) end -= 1;
      const path = "/.message/" + id + (at === 0 ? "?" + text.length : "");
      const response = await fetch(path, { method: "POST", body: text.slice(at, end) });
      if (!response.ok) throw new Error("message lost");
      at = end;
    }
    answer = await h.postMessage("=" + id + ":");
  }
  if (!answer.startsWith("~")) return answer;
  const response = await fetch("/.reply/" + answer.slice(1));
  if (!response.ok) throw new Error("reply lost");
  return response.text();
};
const call = async (cmd, args) => {
  const reply = JSON.parse(await post(JSON.stringify({ cmd, args })));
  if ("err" in reply) throw new Error(JSON.stringify(reply.err));
  return reply.ok;
};
(async () => {
  const started = performance.now();
  const rid = await call("plugin:store|load", { path: name, options: { autoSave: false, defaults: {} } });
  const [value] = await call("plugin:store|get", { rid, key: "state" });
  const load = performance.now() - started;
  // The baseline on a copy made in the page, as compact as JSON.parse makes it of any text,
  // so that it does not depend on how the channel delivered the value.
  const text = new TextDecoder().decode(new TextEncoder().encode(JSON.stringify(value)));
  const parseStart = performance.now();
  const copy = JSON.parse(text);
  const parse = performance.now() - parseStart;
  const stringifyStart = performance.now();
  JSON.stringify(copy);
  const stringify = performance.now() - stringifyStart;
  const saveStart = performance.now();
  await call("plugin:store|set", { rid, key: "state", value });
  await call("plugin:store|save", { rid });
  const save = performance.now() - saveStart;
  window.__benchValue = value;
  done({ load, parse, stringify, save, tabs: value.tabs.length });
})().catch((e) => done({ error: String(e) }));`;

function hostMemory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kib = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(text)[1]);
  return { rss: kib(status, "VmRSS") * 1024, pss: kib(rollup, "Pss") * 1024 };
}

async function measure(scale) {
  const work = mkdtempSync(join(tmpdir(), "kv-storebench-"));
  const dataDir = join(work, "data");
  mkdirSync(dataDir);
  const file = join(dataDir, "state.json");
  writeFileSync(file, JSON.stringify({ state: generate(scale) }, null, 2));
  // A copy of the store for each run: each load reads and checks a file not open yet.
  for (let run = 0; run < RUNS; run++) copyFileSync(file, join(dataDir, `bench-${run}.json`));
  const size = statSync(file).size;
  const app = await launch({ dataDir });
  try {
    const shows = (script, ...args) =>
      app.driver.wait(() => app.driver.executeScript(script, ...args), 300_000);
    await shows("return !!document.querySelector('.app .cm-content')");
    await sleep(2000);
    const started = hostMemory(app.pid());
    const page = [];
    for (let run = 0; run < RUNS; run++) {
      const result = await app.driver.executeAsyncScript(PAGE_LOAD, `bench-${run}.json`);
      if (result.error) throw new Error(result.error);
      page.push(result);
    }
    const host = hostMemory(app.pid());

    const editor = await app.driver.findElement(By.css(".cm-content"));
    const saves = [];
    const stalls = [];
    for (let run = 0; run < RUNS; run++) {
      const before = statSync(file).mtimeMs;
      const probed = await app.invoke("test:main_stalls", { start: true }).then(
        () => true,
        () => false, // a build without the probe
      );
      const sent = performance.now();
      await editor.sendKeys(String.fromCharCode(97 + run));
      while (statSync(file).mtimeMs === before) await sleep(2);
      saves.push(performance.now() - sent - DEBOUNCE_MS);
      if (probed) stalls.push(await app.invoke("test:main_stalls", {}));
      await sleep(500);
    }
    return {
      size,
      tabs: page[0].tabs,
      load: median(page.map((p) => p.load)),
      parse: median(page.map((p) => p.parse)),
      stringify: median(page.map((p) => p.stringify)),
      pageSave: median(page.map((p) => p.save)),
      save: median(saves),
      stall: stalls.length ? Math.max(...stalls.map((s) => s.busy)) : NaN,
      gap: stalls.length ? Math.max(...stalls.map((s) => s.longest)) : NaN,
      host,
      started,
    };
  } finally {
    await app.quit();
    rmSync(work, { recursive: true, force: true });
  }
}

const ms = (v) => `${v.toFixed(0).padStart(5)} ms`;
const mb = (v) => `${(v / 1e6).toFixed(1)} MB`;
console.log("store load and save through the host and the channel, in the running application");
for (const scale of SCALES) {
  const m = await measure(scale);
  console.log(`${mb(m.size)} store file (${m.tabs} tabs)`);
  console.log(
    `  load  ${ms(m.load)}  JSON.parse ${ms(m.parse)}  ratio ${(m.load / m.parse).toFixed(1)} (aim <= 2)`,
  );
  console.log(
    `  save after typing ${ms(m.save)}  JSON.stringify ${ms(m.stringify)}  ratio ${(m.save / m.stringify).toFixed(1)} (aim <= 3)`,
  );
  console.log(
    `  set+save from the page ${ms(m.pageSave)}  ratio ${(m.pageSave / m.stringify).toFixed(1)}`,
  );
  console.log(
    `  host main thread longest busy stretch during a save ${ms(m.stall)} of its processor time (aim <= 16), ${ms(m.gap)} passed`,
  );
  console.log(
    `  host process after the start PSS ${mb(m.started.pss)}, RSS ${mb(m.started.rss)}; after the runs (${RUNS} more stores of the same size open) PSS ${mb(m.host.pss)}, RSS ${mb(m.host.rss)}`,
  );
}
