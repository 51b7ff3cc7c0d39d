#!/usr/bin/env node
// Opening and typing in a store whose one tab holds a single line of MB megabytes (default 50),
// against the same application with the same kind of text of 50 KB, in one run. Measured in the
// real application through WebKitWebDriver:
//   - ready: from the session's start to the editor in the page;
//   - keys: from sending one key to the character shown in the editor, KEYS keys (default 20)
//     in bursts of five with a pause of 1 s after each burst (saves and the panel's scans run
//     in the pauses, so the first key after a pause shows their cost).
// Prints ready, the median and the largest key time of each store, and the ratios.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/huge-store.mjs
//   KAVRIN_BINARY (default build/test/kavrin), MB (50), KEYS (20).
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY = resolve(process.env.KAVRIN_BINARY ?? join(root, "build/test/kavrin"));
const { launch } = await import("../e2e/harness.mjs");
const require = createRequire(join(root, "web/package.json"));
const { By } = require("selenium-webdriver");

const MB = Number(process.env.MB ?? 50);
const KEYS = Number(process.env.KEYS ?? 20);
const UNIT = "Lorem *ipsum* {{x}} dolor `sit` amet, ";
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function measure(length) {
  const work = mkdtempSync(join(tmpdir(), "kv-hugebench-"));
  const dataDir = join(work, "data");
  mkdirSync(dataDir);
  const content = UNIT.repeat(Math.ceil(length / UNIT.length)).slice(0, length);
  const tab = { id: "t1", title: "Bench", content, vars: {}, anchors: [], open: true };
  const state = { tabs: [tab], activeId: "t1", library: [], libFolders: [], nodes: [] };
  writeFileSync(join(dataDir, "state.json"), JSON.stringify({ state }));
  const started = Date.now();
  const app = await launch({ dataDir });
  try {
    const shows = (script, ...args) =>
      app.driver.wait(() => app.driver.executeScript(script, ...args), 300_000);
    await shows("return !!document.querySelector('.app .cm-content')");
    const ready = Date.now() - started;
    const editor = await app.driver.findElement(By.css(".cm-content"));
    await sleep(3000);
    const keys = [];
    let typed = "";
    for (let i = 0; i < KEYS; i++) {
      const key = String.fromCharCode(97 + (i % 26));
      typed += key;
      const sent = Date.now();
      await editor.sendKeys(key);
      await shows(
        "return document.querySelector('.cm-line').textContent.startsWith(arguments[0])",
        typed,
      );
      keys.push(Date.now() - sent);
      if (i % 5 === 4) await sleep(1000);
    }
    return { ready, median: median(keys), max: Math.max(...keys) };
  } finally {
    await app.quit();
    rmSync(work, { recursive: true, force: true });
  }
}

const small = await measure(50_000);
const huge = await measure(MB * 1_000_000);
const row = (name, m) =>
  `${name.padEnd(22)} ready ${String(m.ready).padStart(6)} ms   key median ${String(m.median).padStart(5)} ms   key max ${String(m.max).padStart(5)} ms`;
console.log(row("50 KB on one line", small));
console.log(row(`${MB} MB on one line`, huge));
const ratio = (a, b) => (a / b).toFixed(1);
console.log(
  `ratios: ready ${ratio(huge.ready, small.ready)}, key median ${ratio(huge.median, small.median)}, key max ${ratio(huge.max, small.max)}`,
);
