#!/usr/bin/env node
// The sync's two costs, measured in the running application (the test build's main page):
//   1. the three-way merge of two stores of 5,000 blocks and 2,000 tree nodes with 1 % changes
//      on each side, against JSON.parse of the three inputs (base, local, remote) it starts from;
//   2. sealing and opening a 20 MB sync file, against the same compression and AES-GCM calls
//      alone (gzip + encrypt, decrypt + gunzip).
// Prints the medians and their ratios.
// Run: xvfb-run -a node bench/sync.mjs   (needs web/node_modules; KAVRIN_BINARY, default
// build/test/kavrin)
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
process.env.KAVRIN_BINARY ??= resolve(here, "..", "build/test/kavrin");
const { launch } = await import(pathToFileURL(join(here, "..", "e2e", "harness.mjs")).href);
const { pageBundle } = await import(pathToFileURL(join(here, "..", "e2e", "page_bundle.mjs")).href);

const RUNS = Number(process.env.RUNS ?? 7);

// Runs in the page: builds the data there, so that nothing large crosses the driver.
const MEASURE = `
const { mergeSyncData, sealSyncFile, openSyncFile, deriveSyncKey, gzip, gunzip } = window.__syncBench;
const RUNS = ${RUNS};
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
async function time(fn) {
  const ms = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    await fn();
    ms.push(performance.now() - start);
  }
  return median(ms);
}
const id = (p, i) => p + String(i).padStart(8, "0") + "-0000-4000-8000-000000000000";
const text = (n, seed) => {
  const w = ["prompt", "Baustein", "{{name}}", "Markdown", "## Titel", "über", "review", "line\\n"];
  let out = "";
  for (let i = 0; i < n; i++) out += w[(i * 7 + seed) % w.length] + " ";
  return out;
};

// 5,000 blocks, 2,000 nodes (20 projects, 980 folders, 1,000 prompts with their docs).
function store(contentWords) {
  const nodes = [], docs = [], library = [], folders = [];
  for (let p = 0; p < 20; p++) nodes.push({ id: id("p", p), parentId: null, kind: "project", name: "Project " + p });
  for (let f = 0; f < 980; f++) nodes.push({ id: id("f", f), parentId: f < 20 ? id("p", f) : id("f", f - 20), kind: "folder", name: "Folder " + f });
  for (let t = 0; t < 1000; t++) {
    nodes.push({ id: id("n", t), parentId: id("f", t % 980), kind: "prompt", name: "", tabId: id("t", t) });
    docs.push({ id: id("t", t), nodeId: id("n", t), title: "Prompt " + t, content: text(60, t), vars: { name: "v" + t }, anchors: [], images: {} });
  }
  for (let f = 0; f < 40; f++) folders.push({ id: id("l", f), name: "Library folder " + f });
  for (let b = 0; b < 5000; b++) {
    library.push({
      id: id("b", b), kind: b % 10 ? "snippet" : "template", title: "Block " + b, content: text(contentWords, b),
      version: 1 + (b % 3), folderId: id("l", b % 40), projectIds: [id("p", b % 20)],
      history: b % 5 ? undefined : [{ v: 1, title: "Block " + b, content: text(20, b + 1), at: 1700000000000 }],
    });
  }
  return { library, folders, nodes, docs };
}

// One side's 1 %: 50 blocks and 20 nodes changed (half of those nodes moved), on its own ids.
function changed(base, offset) {
  const side = structuredClone(base);
  for (let i = 0; i < 50; i++) {
    const b = side.library[(i * 97 + offset) % 5000];
    side.library[(i * 97 + offset) % 5000] = { ...b, content: b.content + " changed " + offset, version: b.version + 1 };
  }
  for (let i = 0; i < 20; i++) {
    const at = 20 + ((i * 89 + offset) % 980);
    const n = side.nodes[at];
    side.nodes[at] = i % 2 ? { ...n, name: n.name + " renamed" } : { ...n, parentId: id("p", (i + offset) % 20) };
  }
  return side;
}

const base = store(40);
const texts = [base, changed(base, 1), changed(base, 7)].map((d) => JSON.stringify(d));
let n = 0;
const newId = () => "copy-" + n++;
const parseMs = await time(() => texts.map((t) => JSON.parse(t)));
const [b, l, r] = texts.map((t) => JSON.parse(t));
let result;
const mergeMs = await time(() => { result = mergeSyncData(b, l, r, newId, "conflict"); });
if (result.conflicts !== 0 || result.merged.library.length !== 5000 || result.merged.nodes.length !== 2000) {
  throw new Error("unexpected merge: " + result.conflicts + " " + result.merged.library.length + " " + result.merged.nodes.length);
}

// A sync file of about 20 MB: the same store, 150 of its prompts with a recognised picture of
// 100 kB each (picture data hardly compresses, so it makes up most of the file).
const big = store(40);
const picture = () => {
  const bytes = new Uint8Array(100_000);
  for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return "data:image/jpeg;base64," + btoa(binary);
};
for (let t = 0; t < 150; t++) big.docs[t * 6].images = { ["anchor-" + t]: picture() };
const bigJson = JSON.stringify(big);
const secret = "ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567";
let sealed;
const sealMs = await time(async () => { sealed = await sealSyncFile(secret, big); });
let opened;
const openMs = await time(async () => { opened = await openSyncFile(secret, sealed); });
if (opened.library.length !== 5000) throw new Error("the file did not open");

// The same compression and AES-GCM calls alone, on the same bytes.
const plain = new TextEncoder().encode(bigJson);
const salt = crypto.getRandomValues(new Uint8Array(16));
const iv = crypto.getRandomValues(new Uint8Array(12));
let cipher;
const sealAloneMs = await time(async () => {
  const key = await deriveSyncKey(secret, salt);
  cipher = await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, await gzip(plain));
});
const openAloneMs = await time(async () => {
  const key = await deriveSyncKey(secret, salt);
  await gunzip(new Uint8Array(await crypto.subtle.decrypt({ name: "AES-GCM", iv }, key, cipher)));
});
return {
  inputMb: texts.reduce((s, t) => s + t.length, 0) / 1e6,
  parseMs, mergeMs, jsonMb: bigJson.length / 1e6, fileMb: sealed.length / 1e6,
  sealMs, openMs, sealAloneMs, openAloneMs,
  engine: navigator.userAgent,
};`;

const script = await pageBundle("__syncBench", {
  "sync/merge.ts": ["mergeSyncData"],
  "sync/syncFile.ts": ["sealSyncFile", "openSyncFile", "deriveSyncKey", "gzip", "gunzip"],
});
const app = await launch();
try {
  await app.evalIn("main", `${script}; window.__syncBench = __syncBench; return true;`);
  const r = await app.evalIn("main", MEASURE);
  const f = (ms) => `${ms.toFixed(1)} ms`;
  console.log(`engine: ${r.engine}`);
  console.log(`medians of ${RUNS} runs in the application's main page`);
  console.log(
    `merge, 5,000 blocks + 2,000 nodes, 1 % changed on each side: ${f(r.mergeMs)}; JSON.parse of the three inputs (${r.inputMb.toFixed(1)} MB): ${f(r.parseMs)}; ratio ${(r.mergeMs / r.parseMs).toFixed(2)}`,
  );
  console.log(
    `seal ${r.jsonMb.toFixed(1)} MB of content (file ${r.fileMb.toFixed(1)} MB): ${f(r.sealMs)}; gzip + AES-GCM alone: ${f(r.sealAloneMs)}; ratio ${(r.sealMs / r.sealAloneMs).toFixed(2)}`,
  );
  console.log(
    `open it: ${f(r.openMs)}; AES-GCM + gunzip alone: ${f(r.openAloneMs)}; ratio ${(r.openMs / r.openAloneMs).toFixed(2)}`,
  );
} finally {
  await app.quit();
}
