#!/usr/bin/env node
// Text recognition of a 1,600-pixel-wide page of text: pasted into the running application's
// editor (the user waits from the paste until the text stands in place of the placeholder)
// against Debian's native `tesseract` command on the same image with the same trained data
// (the application's embedded integer LSTM models, languages eng+deu as for an English
// interface, LSTM only). The page renders the image itself, so both read the same pixels.
// Figures, medians of RUNS each:
//   - cold: the first paste of a start (the worker, the engine and the trained data load),
//     against the whole native command (which loads the same each time);
//   - cold, later start: the first paste of a second start on the same data folder, where the
//     engine keeps the unpacked trained data from the first start (what a user meets daily);
//   - warm: a later paste on the already running worker, against the same native command;
//   - in a second start, the engine's own start-up (a paste of a blank 40-pixel picture first)
//     and then the first page on that started engine, which shows what of the cold figure is
//     loading and what is the engine's code still being compiled to its faster tier.
// Both texts are compared with the rendered words (share of words read right).
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/ocr.mjs
//   KAVRIN_BINARY (default build/test/kavrin), RUNS (default 3). Needs tesseract-ocr.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { gunzipSync } from "node:zlib";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY = resolve(process.env.KAVRIN_BINARY ?? join(root, "build/test/kavrin"));
process.env.NODE_PATH = join(root, "web/node_modules");
const { launch } = await import("../e2e/harness.mjs");
const RUNS = Number(process.env.RUNS ?? 3);
const LANGS = ["eng", "deu"];

if (spawnSync("tesseract", ["--version"]).status !== 0) {
  console.error("the native tesseract command is missing (apt-get install tesseract-ocr)");
  process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), "kavrin-ocr-bench-"));
const tessdata = join(work, "tessdata");
execFileSync("mkdir", ["-p", tessdata]);
for (const lang of LANGS) {
  const packed = readFileSync(
    join(root, `web/node_modules/@tesseract.js-data/${lang}/4.0.0_best_int/${lang}.traineddata.gz`),
  );
  writeFileSync(join(tessdata, `${lang}.traineddata`), gunzipSync(packed));
}

const PARAGRAPHS = [
  "Prompts that work well are written like small specifications. They name the role the model should take, the task it has to solve, the material it works on and the form of the answer.",
  "A reusable prompt keeps the parts that change as variables, so that the same text serves for every project. The result panel shows the finished prompt with the values filled in.",
  "When a build fails, paste the error message together with the expected and the actual behaviour. Ask for the cause first and for the smallest fix that resolves it, then for a test.",
  "Screenshots of error dialogs often hold the only copy of a message. Recognising their text on the device keeps the picture beside the prompt and the words inside it, ready to edit.",
  "Short paragraphs, concrete numbers and one clear request at the end make answers easier to check. Long lists of rules are read less carefully than a few that really matter.",
  "Every block in the library has a version history, so that an improved wording can be compared with the text that was used before and taken back when the change did not help.",
];

// Draws the page in the application's own web view and returns it as PNG, with its words.
const RENDER = `
const [paragraphs] = arguments;
const canvas = document.createElement("canvas");
canvas.width = 1600;
const g = canvas.getContext("2d");
const font = "26px 'DejaVu Serif', serif";
g.font = font;
const lines = [];
for (const paragraph of paragraphs) {
  let line = "";
  for (const word of paragraph.split(" ")) {
    const next = line ? line + " " + word : word;
    if (g.measureText(next).width > 1600 - 160 && line) { lines.push(line); line = word; }
    else line = next;
  }
  lines.push(line, "");
}
canvas.height = 80 + lines.length * 40;
g.fillStyle = "#fff";
g.fillRect(0, 0, canvas.width, canvas.height);
g.fillStyle = "#111";
g.font = font;
g.textBaseline = "top";
lines.forEach((line, i) => g.fillText(line, 80, 40 + i * 40));
window.__benchImage = await new Promise((r) => canvas.toBlob(r, "image/png"));
const bytes = new Uint8Array(await window.__benchImage.arrayBuffer());
let binary = "";
for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
return { png: btoa(binary), width: canvas.width, height: canvas.height };`;

// Pastes the rendered page at the end of the editor; resolves the milliseconds until the
// placeholder has given way to the text, and the text.
const PASTE = `
const done = arguments[arguments.length - 1];
const content = document.querySelector(".cm-content");
const view = window.__kavrinAutomation.editor();
function blank() {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 40;
  const g = canvas.getContext("2d");
  g.fillStyle = "#fff";
  g.fillRect(0, 0, 40, 40);
  return new Promise((r) => canvas.toBlob(r, "image/png"));
}
const image = arguments[0] === "blank" ? await blank() : window.__benchImage;
const file = new File([image], "page.png", { type: "image/png" });
const transfer = new DataTransfer();
transfer.items.add(file);
const placeholder = "(Text wird erkannt …)";
const started = performance.now();
content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true, cancelable: true }));
const poll = () => {
  const text = view.state.doc.toString();
  if (text.includes(placeholder)) return setTimeout(poll, 5);
  done({ ms: performance.now() - started, text });
};
setTimeout(poll, 5);`;
const paste = (app, what = "page") =>
  app.driver.executeAsyncScript(`(async () => { ${PASTE} })()`, what);

const words = (text) => text.toLowerCase().match(/[\p{L}\d]+/gu) ?? [];
function accuracy(text) {
  const expected = words(PARAGRAPHS.join(" "));
  const seen = new Map();
  for (const w of words(text)) seen.set(w, (seen.get(w) ?? 0) + 1);
  let right = 0;
  for (const w of expected) {
    if ((seen.get(w) ?? 0) > 0) {
      right++;
      seen.set(w, seen.get(w) - 1);
    }
  }
  return right / expected.length;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function native(image, threads) {
  const started = performance.now();
  const out = spawnSync(
    "tesseract",
    [image, "stdout", "--tessdata-dir", tessdata, "-l", LANGS.join("+"), "--oem", "1"],
    {
      encoding: "utf8",
      env: threads ? { ...process.env, OMP_THREAD_LIMIT: threads } : process.env,
    },
  );
  const ms = performance.now() - started;
  if (out.status !== 0) throw new Error(out.stderr);
  return { ms, text: out.stdout };
}

const cold = [];
const coldLater = [];
const warm = [];
const startUp = [];
const started = [];
const nativeRuns = [];
const nativeThreaded = [];
let appText = "";
let nativeText = "";
let size = null;
const image = join(work, "page.png");

/** A start of the application with the page rendered in it, ready for pasting. */
async function start(options) {
  const app = await launch(options);
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('.app .cm-content')"),
    15000,
  );
  const page = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; (async () => { ${RENDER} })().then(done);`,
    PARAGRAPHS,
  );
  size = `${page.width} x ${page.height}`;
  writeFileSync(image, Buffer.from(page.png, "base64"));
  await app.driver.manage().setTimeouts({ script: 120000 });
  return app;
}

try {
  for (let run = 0; run < RUNS; run++) {
    const dataDir = join(work, `data-${run}`);
    let app = await start({ dataDir });
    try {
      cold.push((await paste(app)).ms);
      const second = await paste(app);
      warm.push(second.ms);
      appText = second.text;
    } finally {
      await app.quit();
    }
    app = await start({ dataDir });
    try {
      coldLater.push((await paste(app)).ms);
    } finally {
      await app.quit();
    }
    app = await start();
    try {
      startUp.push((await paste(app, "blank")).ms);
      started.push((await paste(app)).ms);
    } finally {
      await app.quit();
    }
    // The engine in the web view runs on one thread; the native command's own default too.
    const baseline = native(image, "1");
    nativeRuns.push(baseline.ms);
    nativeThreaded.push(native(image, null).ms);
    nativeText = baseline.text;
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}

const c = median(cold);
const w = median(warm);
const n = median(nativeRuns);
console.log(
  `page ${size} px, ${words(PARAGRAPHS.join(" ")).length} words, languages ${LANGS.join("+")}, ${RUNS} runs`,
);
console.log(`application, first paste (cold): ${c.toFixed(0)} ms`);
console.log(`application, cold, later start:  ${median(coldLater).toFixed(0)} ms`);
console.log(`application, later paste (warm): ${w.toFixed(0)} ms`);
console.log(
  `application, engine start-up:    ${median(startUp).toFixed(0)} ms (a blank picture first)`,
);
console.log(`application, first page after:   ${median(started).toFixed(0)} ms`);
console.log(
  `native tesseract command:        ${n.toFixed(0)} ms (one thread, like the web view's engine)`,
);
console.log(`native, its default threads:     ${median(nativeThreaded).toFixed(0)} ms`);
console.log(
  `ratio cold / native: ${(c / n).toFixed(2)}   cold, later start / native: ` +
    `${(median(coldLater) / n).toFixed(2)}   warm / native: ${(w / n).toFixed(2)}   ` +
    `first page after start-up / native: ${(median(started) / n).toFixed(2)}   (aim <= 2)`,
);
console.log(
  `words read right: application ${(accuracy(appText) * 100).toFixed(1)} %, native ${(accuracy(nativeText) * 100).toFixed(1)} %`,
);
