#!/usr/bin/env node
// Idle cost of the running application: the main window open with nothing happening, CPU time
// of the whole process tree (host, web process, network process) over 30 s, as a share of one
// core; with an empty store and with the 21 MB one of bench/store-data.mjs. The baseline is
// zero: a blank page in a web view uses none.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/idle.mjs
//   KAVRIN_BINARY (default build/test/kavrin), SECONDS (30), SETTLE (15: seconds waited after
//   the editor shows), SIZES ("0,1" of the 21 MB store).
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { generate } from "./store-data.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY = resolve(process.env.KAVRIN_BINARY ?? join(root, "build/test/kavrin"));
const { launch } = await import("../e2e/harness.mjs");
createRequire(join(root, "web/package.json"));

const SECONDS = Number(process.env.SECONDS ?? 30);
// The caret blinks for 10 s after the last input, as GTK's own fields do, then rests.
const SETTLE = Number(process.env.SETTLE ?? 15);
const SCALES = (process.env.SIZES ?? "0,1").split(",").map(Number);
const TICKS = 100; // clock ticks per second (USER_HZ)
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function tree(pid) {
  const byParent = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!byParent.has(parent)) byParent.set(parent, []);
      byParent.get(parent).push(Number(name));
    } catch {
      // ended meanwhile
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(byParent.get(all[i]) ?? []));
  return all;
}

// CPU ticks (user + system) of each process of the tree, by its command name.
function ticks(pid) {
  const byName = new Map();
  for (const each of tree(pid)) {
    try {
      const stat = readFileSync(`/proc/${each}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const command = readFileSync(`/proc/${each}/cmdline`, "utf8").split("\0")[0];
      const name = command.slice(command.lastIndexOf("/") + 1);
      byName.set(name, (byName.get(name) ?? 0) + Number(fields[11]) + Number(fields[12]));
    } catch {
      // ended meanwhile
    }
  }
  return byName;
}

async function measure(scale) {
  const work = mkdtempSync(join(tmpdir(), "kv-idlebench-"));
  const dataDir = join(work, "data");
  mkdirSync(dataDir);
  if (scale > 0) {
    writeFileSync(join(dataDir, "state.json"), JSON.stringify({ state: generate(scale) }, null, 2));
  }
  const app = await launch({ dataDir });
  try {
    await app.driver.wait(
      () => app.driver.executeScript("return !!document.querySelector('.app .cm-content')"),
      300_000,
    );
    await sleep(SETTLE * 1000); // the start's saves and scans are over, the caret rests
    const before = ticks(app.pid());
    await sleep(SECONDS * 1000);
    const after = ticks(app.pid());
    const share = new Map();
    for (const [name, value] of after)
      share.set(name, (value - (before.get(name) ?? 0)) / TICKS / SECONDS);
    return share;
  } finally {
    await app.quit();
    rmSync(work, { recursive: true, force: true });
  }
}

console.log(
  `idle window, ${SECONDS} s, CPU of the whole process tree as a share of one core (aim <= 1 %)`,
);
for (const scale of SCALES) {
  const share = await measure(scale);
  const total = [...share.values()].reduce((a, b) => a + b, 0);
  const parts = [...share]
    .map(([name, value]) => `${name} ${(value * 100).toFixed(1)} %`)
    .join(", ");
  console.log(
    `${scale === 0 ? "empty store" : `store of scale ${scale}`}: ${(total * 100).toFixed(1)} % (${parts})`,
  );
}
