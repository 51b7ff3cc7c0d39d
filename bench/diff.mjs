#!/usr/bin/env node
// lineDiff on its largest full table (two 2,000-line texts differing in every 50th line)
// against a bare loop that fills a Uint32Array of the same size. Prints the ratio (aim: <= 1.5).
// Run: node bench/diff.mjs   (needs web/node_modules)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "web");
const ts = createRequire(join(web, "package.json"))("typescript");
const source = readFileSync(join(web, "editor", "diff.ts"), "utf8");
const js = ts.transpileModule(source, {
  compilerOptions: {
    module: ts.ModuleKind.ESNext,
    target: ts.ScriptTarget.ES2022,
  },
}).outputText;
const dir = mkdtempSync(join(tmpdir(), "kv-bench-"));
writeFileSync(join(dir, "diff.mjs"), js);
const { lineDiff } = await import(pathToFileURL(join(dir, "diff.mjs")).href);
rmSync(dir, { recursive: true });

const LINES = 2000;
const base = Array.from({ length: LINES }, (_, k) => `line ${k} of the prompt with some words`);
const before = base.join("\n");
const after = base.map((line, k) => (k % 50 === 25 ? `${line} (changed)` : line)).join("\n");

// The middle that lineDiff compares: from the first to the last changed line.
const first = 25;
const last = LINES - 25;
const rows = last - first + 1;
const cells = (rows + 1) * (rows + 1);

let sink = 0;
function bareFill() {
  const table = new Uint32Array(cells);
  const w = rows + 1;
  for (let i = rows - 1; i >= 0; i--) {
    const row = i * w;
    for (let j = rows - 1; j >= 0; j--) table[row + j] = i ^ j;
  }
  sink ^= table[0];
}
function diff() {
  sink ^= lineDiff(before, after).length;
}

// Interleaved rounds, best of each: both loops see the same core, clock and heap state.
const best = { bare: Infinity, ours: Infinity };
for (let round = 0; round < 40; round++) {
  for (const [name, fn] of [
    ["bare", bareFill],
    ["ours", diff],
  ]) {
    const start = process.hrtime.bigint();
    fn();
    best[name] = Math.min(best[name], Number(process.hrtime.bigint() - start) / 1e6);
  }
}
const { bare, ours } = best;
console.log(`table cells:           ${cells.toLocaleString("en")}`);
console.log(`bare Uint32Array fill: ${bare.toFixed(2)} ms`);
console.log(`lineDiff:              ${ours.toFixed(2)} ms`);
console.log(`ratio:                 ${(ours / bare).toFixed(2)} (aim <= 1.50)`);
if (sink === 0.5) console.log(""); // keeps the results alive
