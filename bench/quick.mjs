#!/usr/bin/env node
// Quick access in the running application, under openbox with a notification area, on a data
// folder of 300 blocks and 60 prompts. Measured per run, each from the moment the synthetic key
// went down (XTest, stamped by the sending client) to the quick window's first frame painted
// with its search field focused (a probe in the quick page stamps the frame after that paint):
//   - shortcut: the global shortcut pressed while another program's window is in front;
//   - direct:   the same window asked to show by the tray menu's "quick" item, chosen with
//               Enter in the open menu (the same show, reached without the global key grab);
// and the paste's delay: from Enter on a row without variables to Ctrl reaching the window that
// was in front (it waits 150 + 350 ms on purpose, so the window can come back first).
// Both clocks are the machine's wall clock. Prints every figure's median and spread.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/quick.mjs
//   KAVRIN_BINARY (default build/test/kavrin), RUNS (default 15).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { root, runningApp } from "./running-app.mjs";

const RUNS = Number(process.env.RUNS ?? 15);
const { launch } = await runningApp();

const work = mkdtempSync(join(tmpdir(), "kavrin-quick-bench-"));
const tool = join(work, "x11-quick");
execFileSync("cc", ["-O1", "-o", tool, join(root, "e2e", "x11-quick.c"), "-lX11", "-lXtst"]);
const x11 = (...args) => execFileSync(tool, args, { encoding: "utf8" }).trim();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const helpers = [];
const started = (command, args) => {
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "ignore"] });
  helpers.push(child);
  return child;
};

started("openbox", ["--sm-disable"]);
x11("wm");
started("trayer", ["--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32"]);

// Realistic documents: blocks and prompts of a few hundred characters, some with variables.
const dataDir = join(work, "data");
mkdirSync(dataDir);
const words = "summary report customer email review draft release notes meeting agenda".split(" ");
const text = (n, seed) =>
  Array.from({ length: n }, (_, i) => words[(seed * 7 + i * 3) % words.length]).join(" ");
const uuid = (n) => `6b0f2c1e-0000-4000-8000-${String(n).padStart(12, "0")}`;
writeFileSync(
  join(dataDir, "state.json"),
  JSON.stringify({
    state: {
      library: Array.from({ length: 300 }, (_, i) => ({
        id: uuid(i),
        title: `${text(3, i)} ${i}`,
        content: `${text(60, i)}${i % 3 ? "" : " {{name}}"}`,
      })),
      tabs: Array.from({ length: 60 }, (_, i) => ({
        id: uuid(1000 + i),
        title: `Prompt ${i}`,
        content: text(120, i + 5),
        vars: {},
      })),
    },
  }),
);

// A window of the bench's own in front, which logs the keys it gets.
const receiver = started(tool, ["receiver", "Receiver"]);
const received = [];
receiver.stdout.setEncoding("utf8");
receiver.stdout.on("data", (chunk) => {
  for (const line of chunk.split("\n").filter(Boolean)) received.push({ line, at: Date.now() });
});
while (!received.some((entry) => entry.line.startsWith("ready"))) await sleep(20);

const app = await launch({ dataDir });
const PROBE = `
  window.__kvShown = null;
  const frame = () => {
    const search = document.querySelector(".quick-search");
    if (document.visibilityState === "visible" && document.hasFocus() && document.activeElement === search)
      requestAnimationFrame(() => setTimeout(() => (window.__kvShown = performance.timeOrigin + performance.now()), 0));
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;`;
const visible = async () => (await app.invoke("test:window_info", { window: "quick" })).visible;
async function waitFor(read, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out");
    await sleep(5);
  }
}
const shownAfter = async (pressedAt) =>
  (await waitFor(() => app.evalIn("quick", "return window.__kvShown"))) - pressedAt;

try {
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('.app')"),
    20000,
  );
  await app.driver.executeScript(
    "localStorage.setItem('kv.quick', JSON.stringify({ enabled: true, shortcut: 'Ctrl+Alt+Shift+P', background: true, autopaste: true, chosen: true }))",
  );
  await app.driver.navigate().refresh();
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('.app')"),
    20000,
  );
  const icon = (
    await waitFor(() => {
      try {
        return x11("centre", "kv-tray");
      } catch {
        return null;
      }
    })
  ).split(" ");

  const figures = { shortcut: [], direct: [], paste: [] };
  for (let run = 0; run <= RUNS; run++) {
    const warmUp = run === 0;
    // The shortcut, from another program's window.
    x11("activate", "Receiver");
    await app.evalIn("quick", PROBE);
    const shortcut = await shownAfter(Number(x11("keys", "ctrl+alt+shift+p")));
    x11("keys", "escape");
    await waitFor(async () => !(await visible()));

    // The same window from the tray menu, chosen with Enter.
    x11("activate", "Receiver");
    x11("click", icon[0], icon[1], "3");
    await sleep(300);
    x11("keys", "down");
    x11("keys", "down");
    await app.evalIn("quick", PROBE);
    const direct = await shownAfter(Number(x11("keys", "enter")));
    x11("keys", "escape");
    await waitFor(async () => !(await visible()));

    // The paste: a row without variables chosen with Enter.
    x11("activate", "Receiver");
    x11("keys", "ctrl+alt+shift+p");
    await waitFor(() =>
      app.evalIn("quick", "return document.activeElement?.className === 'quick-search'"),
    );
    x11("type", "prompt 1");
    await sleep(50);
    received.length = 0;
    const enterAt = Number(x11("keys", "enter"));
    const ctrl = await waitFor(() => received.find((entry) => entry.line === "down Control_L"));
    await sleep(100);
    if (!warmUp) {
      figures.shortcut.push(shortcut);
      figures.direct.push(direct);
      figures.paste.push(ctrl.at - enterAt);
    }
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const spread = (values) => `${Math.min(...values).toFixed(1)}..${Math.max(...values).toFixed(1)}`;
  console.log(`quick access, ${RUNS} runs, 300 blocks and 60 prompts`);
  for (const [name, label] of [
    ["shortcut", "shortcut key press -> quick window painted, search focused"],
    ["direct", "tray menu Enter  -> quick window painted, search focused"],
    ["paste", "Enter on a row    -> Ctrl+V reaches the window in front"],
  ])
    console.log(
      `${label}: median ${median(figures[name]).toFixed(1)} ms (${spread(figures[name])})`,
    );
  console.log(
    `shortcut / direct: ${(median(figures.shortcut) / median(figures.direct)).toFixed(2)} (aim: shortcut within 50 ms)`,
  );
} finally {
  await app.quit();
  for (const child of helpers) child.kill();
  rmSync(work, { recursive: true, force: true });
}
