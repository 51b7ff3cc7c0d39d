#!/usr/bin/env node
// lineDiff on its largest compared middle (two 2,000-line texts differing in every 50th line,
// a middle of 1,951 lines each side) in the page of the running application (the test build,
// so the page's engine), against bare loops over typed arrays in the same page and run:
//   - a fill of the cell table the comparison stands for, (m + 1) x (n + 1) 16-bit cells, the
//     smallest cell that holds every length under the cell bound (the aim: lineDiff at most
//     1.5 times this fill);
//   - a fill of the table lineDiff keeps, one bit per cell in 32-bit words, for scale.
// Rounds are interleaved; each figure is printed as the median and the best of the rounds.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/diff.mjs
//   KAVRIN_BINARY (default build/test/kavrin), ROUNDS (default 40);
//   ENGINE=node runs the same code in this Node instead, without the application.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { root } from "./running-app.mjs";

const web = join(root, "web");
const ts = createRequire(join(web, "package.json"))("typescript");
const module = ts.transpileModule(readFileSync(join(web, "editor", "diff.ts"), "utf8"), {
  compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 },
}).outputText;
const ROUNDS = Number(process.env.ROUNDS ?? 40);

// One function body, run as it stands in the page or in Node: returns the times of each round.
const body = `
  const { lineDiff } = ((exports) => {
    ${module}
    return exports;
  })({});
  const [rounds] = arguments;
  const LINES = 2000;
  const base = Array.from({ length: LINES }, (_, k) => "line " + k + " of the prompt with some words");
  const before = base.join("\\n");
  const after = base.map((line, k) => (k % 50 === 25 ? line + " (changed)" : line)).join("\\n");
  // The middle lineDiff compares: from the first to the last changed line.
  const rows = LINES - 25 - 25 + 1;
  const w = rows + 1;
  const words = (rows + 31) >>> 5;
  let sink = 0;
  const fill = (table, width) => {
    for (let i = rows - 1; i >= 0; i--) {
      const row = i * width;
      for (let j = width - 1; j >= 0; j--) table[row + j] = i ^ j;
    }
    sink ^= table[0];
  };
  const runs = {
    cells: () => fill(new Uint16Array(w * w), w),
    bits: () => fill(new Int32Array(w * words), words),
    lineDiff: () => (sink ^= lineDiff(before, after).length),
  };
  // Each round repeats a loop until 20 ms have passed, so a coarse clock still gives
  // a fine figure per call.
  const time = (fn) => {
    const start = performance.now();
    let calls = 0;
    let now = start;
    do {
      fn();
      calls++;
      now = performance.now();
    } while (now - start < 20);
    return (now - start) / calls;
  };
  const times = { cells: [], bits: [], lineDiff: [] };
  for (let round = 0; round < rounds; round++)
    for (const name of Object.keys(runs)) times[name].push(time(runs[name]));
  return { times, rows, words, sink };
`;

let result;
if (process.env.ENGINE === "node") {
  result = new Function(body)(ROUNDS);
} else {
  const { runningApp } = await import("./running-app.mjs");
  const { launch } = await runningApp();
  const app = await launch();
  try {
    result = await app.driver.executeScript(body, ROUNDS);
  } finally {
    await app.quit();
  }
}

const { times, rows, words } = result;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const best = (values) => Math.min(...values);
const cells = ((rows + 1) ** 2).toLocaleString("en");
const engine = process.env.ENGINE === "node" ? "node" : "the application's page";
console.log(`engine: ${engine}; ${ROUNDS} rounds; figures carry the machine's load`);
console.log(`middle: ${rows} x ${rows} lines`);
const line = (label, values) =>
  console.log(
    `${label.padEnd(48)} median ${median(values).toFixed(2)} ms, best ${best(values).toFixed(2)} ms`,
  );
line(`fill, cell table (${cells} 16-bit cells)`, times.cells);
line(`fill, bit table (${((rows + 1) * words).toLocaleString("en")} 32-bit words)`, times.bits);
line("lineDiff", times.lineDiff);
const ratio = (of, against) =>
  `median ${(median(of) / median(against)).toFixed(2)}, best ${(best(of) / best(against)).toFixed(2)}`;
console.log(`lineDiff / cell-table fill:  ${ratio(times.lineDiff, times.cells)} (aim <= 1.50)`);
console.log(`lineDiff / bit-table fill:   ${ratio(times.lineDiff, times.bits)}`);
