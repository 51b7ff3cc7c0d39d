#!/usr/bin/env node
// The library in the running application, each against a like-for-like baseline in the same page:
//   - search: one keystroke in the library's search field with 10,000 blocks, from the input
//     event to the panel's rows committed, against a bare `filter` over the same titles and
//     texts in the page;
//   - encode: "Save as file" of a block whose share payload is 64,000 bytes, from the click to
//     the note that the file is saved, against compressing the same bytes with the web view's
//     raw deflate stream alone;
//   - decode: the same share text put into the import dialog, until its preview shows, against
//     inflating the same stream alone;
//   - insert: a click on a block's row until its text stands linked in the prompt and is drawn,
//     with 5,000 blocks in the library against the same with 10 (aim: the same).
//     "linked" times the same rounds only until the link stands in the tab and the editor,
//     without the frame that shows it.
// Prints each figure's median in milliseconds and the ratio to its baseline.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/library.mjs
//   KAVRIN_BINARY (default build/test/kavrin), RUNS (default 15).
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { root, runningApp } from "./running-app.mjs";

const RUNS = Number(process.env.RUNS ?? 15);
const { launch } = await runningApp();

const BLOCKS = 10_000;
const WORDS = [
  "review",
  "Baustein",
  "{{name}}",
  "Markdown",
  "## Titel",
  "über",
  "prompt",
  "line\n",
];
const words = (n, seed) =>
  Array.from({ length: n }, (_, i) => WORDS[(i * 7 + seed) % WORDS.length]).join(" ");
const id = (i) => `${String(i).padStart(8, "0")}-0000-4000-8000-000000000000`;

const library = Array.from({ length: BLOCKS }, (_, i) => ({
  id: id(i),
  kind: i % 10 === 0 ? "template" : "snippet",
  title: `Block ${i} ${WORDS[i % WORDS.length]}`,
  content: words(60, i),
  version: 1,
}));
// The big block: its share payload's JSON is exactly 64,000 bytes in UTF-8, the most a code holds.
const big = { id: id(BLOCKS), kind: "snippet", title: "Big block", content: "", version: 1 };
const payloadBytes = (content) =>
  Buffer.byteLength(
    JSON.stringify({ v: 1, kind: big.kind, id: big.id, title: big.title, content, version: 1 }),
  );
// Under the 50,000 characters a reader takes: German text, with two bytes for each umlaut.
let content = words(4000, 3);
while (payloadBytes(content) < 63_998) content += "ä";
while (payloadBytes(content) < 64_000) content += "x";
big.content = content;

const work = mkdtempSync(join(tmpdir(), "kavrin-library-bench-"));
const dataDir = join(work, "data");
mkdirSync(dataDir);
const state = {
  tabs: [{ id: id(99_999), title: "Prompt", content: "", vars: {}, anchors: [] }],
  activeId: id(99_999),
  library: [big, ...library],
  libFolders: [],
  nodes: [],
};
writeFileSync(join(dataDir, "state.json"), JSON.stringify({ state }));
const answers = join(work, "answers.json");
const saved = Array.from({ length: RUNS + 1 }, (_, k) => join(work, `big-${k}.kvshare`));
writeFileSync(answers, JSON.stringify(saved));

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const app = await launch({ dataDir, env: { KAVRIN_TEST_DIALOG_ANSWERS: answers } });
const { driver } = app;
try {
  await driver.manage().setTimeouts({ script: 600_000 });
  await driver.executeScript(
    "localStorage.setItem('kv.lang', 'en'); localStorage.setItem('kv.sideOpen', '1'); localStorage.setItem('kv.sideMode', 'blocks');",
  );
  await driver.navigate().refresh();
  await driver.wait(
    () => driver.executeScript("return document.querySelectorAll('.lib-row').length > 20"),
    30000,
  );

  // ---- search ----
  const SEARCH = `
    const [records, rounds] = [arguments[0], arguments[1]];
    const done = arguments[arguments.length - 1];
    const input = document.querySelector('.lib-search');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const settle = () => new Promise((r) => setTimeout(r, 0));
    const texts = ['r', 're', 'rev', 'revi', 'revie', 'review', 'revie', 'revi', 'rev', 're', 'r', ''];
    const ours = [], bare = [];
    let sink = 0;
    (async () => {
      for (let round = 0; round < rounds; round++) {
        for (const q of texts) {
          let start = performance.now();
          setValue.call(input, q);
          input.dispatchEvent(new Event('input', { bubbles: true }));
          await settle();
          ours.push(performance.now() - start);
          start = performance.now();
          const needle = q.trim().toLowerCase();
          sink += records.filter((r) => r.title.toLowerCase().includes(needle) || r.content.toLowerCase().includes(needle)).length;
          await settle();
          bare.push(performance.now() - start);
        }
      }
      done({ ours, bare, rows: document.querySelectorAll('.lib-row').length, sink });
    })();`;
  const records = [big, ...library].map(({ title, content }) => ({ title, content }));
  const search = await driver.executeAsyncScript(SEARCH, records, RUNS);

  // ---- encode and decode ----
  const STREAMS = `
    const [text, rounds] = [arguments[0], arguments[1]];
    const done = arguments[arguments.length - 1];
    const bytes = new TextEncoder().encode(text);
    const through = async (stream, input) => new Uint8Array(await new Response(new Blob([input]).stream().pipeThrough(stream)).arrayBuffer());
    (async () => {
      const deflate = [], inflate = [];
      for (let round = 0; round <= rounds; round++) {
        let start = performance.now();
        const packed = await through(new CompressionStream('deflate-raw'), bytes);
        const d = performance.now() - start;
        start = performance.now();
        await through(new DecompressionStream('deflate-raw'), packed);
        const i = performance.now() - start;
        if (round > 0) { deflate.push(d); inflate.push(i); }
      }
      done({ deflate, inflate });
    })();`;
  const streams = await driver.executeAsyncScript(
    STREAMS,
    JSON.stringify({
      v: 1,
      kind: big.kind,
      id: big.id,
      title: big.title,
      content: big.content,
      version: 1,
    }),
    RUNS,
  );

  const ENCODE = `
    const done = arguments[arguments.length - 1];
    const row = document.querySelector('.lib-row[data-item="${big.id}"]');
    document.querySelectorAll('.toast').forEach((t) => t.click());
    row.querySelector('[data-act="share"]').click();
    setTimeout(() => {
      const start = performance.now();
      document.querySelector('[data-share="file"]').click();
      const wait = () => {
        if ([...document.querySelectorAll('.toast')].some((t) => t.textContent === 'File saved.')) done(performance.now() - start);
        else setTimeout(wait, 1);
      };
      wait();
    }, 50);`;
  const DECODE = `
    const [text] = arguments;
    const done = arguments[arguments.length - 1];
    document.querySelector('[data-lib="import"]').click();
    setTimeout(() => {
      const area = document.querySelector('.import-text');
      const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      const start = performance.now();
      setValue.call(area, text);
      area.dispatchEvent(new Event('input', { bubbles: true }));
      const wait = () => {
        if (document.querySelector('.import-preview')) {
          const took = performance.now() - start;
          document.querySelector('[data-dialog="import"] .dialog-head button').click();
          done(took);
        } else setTimeout(wait, 1);
      };
      wait();
    }, 50);`;
  const encode = [];
  const decode = [];
  for (let run = 0; run <= RUNS; run++) {
    const took = await driver.executeAsyncScript(ENCODE);
    const text = readFileSync(saved[run], "utf8");
    const decoded = await driver.executeAsyncScript(DECODE, text);
    if (run === 0) continue;
    encode.push(took);
    decode.push(decoded);
  }

  // ---- inserting a block, with 5,000 blocks and with 10 ----
  // The same block each time (a snippet: a template's row opens a tab instead), last in the
  // library, where a walk over the library would find it last, and scrolled into view. It goes
  // into a new empty prompt per pass, so every pass links into the same growing text; the passes
  // go 5,000, 10, 10, 5,000 so that neither size gains from coming later. A round ends when the
  // tab holds the new link, the line before the cursor is drawn linked and a frame has passed.
  const INSERT = `
    const [count, rounds, blockId] = [arguments[0], arguments[1], arguments[2]];
    const done = arguments[arguments.length - 1];
    const { docs, editor } = window.__kavrinAutomation;
    const settle = () => new Promise((r) => setTimeout(r, 0));
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const links = () => {
      const s = docs.getState();
      return s.tabs.find((tab) => tab.id === s.activeId).anchors.filter((a) => a.ref?.srcId === blockId).length;
    };
    const drawnLinked = (view) => {
      const at = view.domAtPos(view.state.selection.main.head - 1).node;
      const line = (at.nodeType === 1 ? at : at.parentElement).closest('.cm-line');
      return !!line && line.classList.contains('ref-line');
    };
    (async () => {
      try {
        // Each pass takes its blocks from the library as loaded, never from the last pass's.
        window.__benchLibrary ??= docs.getState().library;
        const blocks = window.__benchLibrary.slice(1, count + 1);
        const block = blocks.find((item) => item.id === blockId);
        docs.setState({ library: [...blocks.filter((item) => item !== block), block] });
        await settle();
        const side = document.querySelector('.side-scroll');
        side.scrollTop = side.scrollHeight;
        const old = editor();
        docs.getState().addTab({ title: 'Insert ' + count, content: '' });
        const row = () => document.querySelector('.lib-row[data-item="' + blockId + '"] .lib-main');
        const ready = performance.now();
        while (!editor() || editor() === old || !row()) {
          if (performance.now() - ready > 10000) throw new Error('no prompt or no row for the block');
          await settle();
        }
        await frame();
        const times = [];
        for (let round = 0; round <= rounds; round++) {
          const view = editor();
          view.dispatch({ selection: { anchor: view.state.doc.length } });
          const before = links();
          const main = row();
          if (!main) throw new Error('the row of the block is gone');
          const start = performance.now();
          main.click();
          while (links() === before || !drawnLinked(editor())) {
            if (performance.now() - start > 10000) throw new Error('the block was not linked');
            await settle();
          }
          const linked = performance.now() - start;
          await frame();
          if (round > 0) times.push({ linked, drawn: performance.now() - start });
          await settle();
        }
        done({ times });
      } catch (error) {
        done({ error: String(error) });
      }
    })();`;
  const block = library.find((item) => item.kind === "snippet").id;
  const inserted = async (count) => {
    const result = await driver.executeAsyncScript(INSERT, count, RUNS, block);
    if (result.error) throw new Error(`insert with ${count} blocks: ${result.error}`);
    return result.times;
  };
  const insertMany = [];
  const insertFew = [];
  for (const count of [5000, 10, 10, 5000])
    (count === 10 ? insertFew : insertMany).push(...(await inserted(count)));
  const part = (list, key) => list.map((round) => round[key]);

  const line = (name, ours, base) =>
    console.log(
      `${name.padEnd(8)} ${median(ours).toFixed(2).padStart(8)} ms  baseline ${median(base).toFixed(2).padStart(8)} ms  ratio ${(median(ours) / median(base)).toFixed(2)}`,
    );
  console.log(
    `library of ${BLOCKS + 1} blocks, ${search.rows} rows shown at the end; payload 64,000 bytes`,
  );
  line("search", search.ours, search.bare);
  line("encode", encode, streams.deflate);
  line("decode", decode, streams.inflate);
  line("insert", part(insertMany, "drawn"), part(insertFew, "drawn"));
  line("linked", part(insertMany, "linked"), part(insertFew, "linked"));
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  await app.quit().catch(() => {});
  rmSync(work, { recursive: true, force: true });
}
