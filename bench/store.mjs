#!/usr/bin/env node
// Start and save of a large document store against plain JSON parsing and writing.
// Prints two ratios: init / JSON.parse of the same file text, and save / JSON.stringify.
// Run: node bench/store.mjs   (from the repository root; uses web/node_modules)
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "web");
const require = createRequire(join(web, "package.json"));
const vite = await import(pathToFileURL(require.resolve("vite")).href);

const server = await vite.createServer({
  root: web,
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false, ws: false },
});
const store = await server.ssrLoadModule("/store/index.ts");

const BLOCKS = 5000;
const TABS = 500;
const NODES = 2000;
const RUNS = 9;

function words(n, seed) {
  const w = [
    "prompt",
    "Baustein",
    "variable",
    "{{name}}",
    "Markdown",
    "## Titel",
    "Ergebnis",
    "review",
    "über",
    "line\n",
  ];
  let out = "";
  for (let i = 0; i < n; i++) out += w[(i * 7 + seed) % w.length] + " ";
  return out;
}

function generate() {
  const id = (p, i) => `${p}${String(i).padStart(8, "0")}-0000-4000-8000-000000000000`;
  const projects = 20;
  const nodes = [];
  for (let p = 0; p < projects; p++)
    nodes.push({
      id: id("p", p),
      parentId: null,
      kind: "project",
      name: `Project ${p}`,
    });
  const folders = 1480;
  for (let f = 0; f < folders; f++) {
    nodes.push({
      id: id("f", f),
      parentId: id("p", f % projects),
      kind: "folder",
      name: `Folder ${f}`,
    });
  }
  const tabs = [];
  for (let t = 0; t < TABS; t++) {
    const content = words(1100, t);
    const tab = {
      id: id("t", t),
      title: `Prompt ${t}`,
      content,
      vars: { name: `value ${t}` },
      anchors: [
        {
          id: id("a", t),
          from: 0,
          to: 20,
          ref: {
            kind: "block",
            srcId: id("b", t % BLOCKS),
            title: "Block",
            rev: "1",
            base: content.slice(0, 20),
          },
        },
      ],
    };
    if (t < NODES - projects - folders) {
      const nodeId = id("n", t);
      tab.nodeId = nodeId;
      nodes.push({
        id: nodeId,
        parentId: id("f", t % folders),
        kind: "prompt",
        name: "",
        tabId: tab.id,
      });
    }
    if (t % 3 === 0) {
      tab.open = false;
      tab.closedAt = 1700000000000 + t;
    }
    tabs.push(tab);
  }
  const library = [];
  for (let b = 0; b < BLOCKS; b++) {
    const item = {
      id: id("b", b),
      kind: b % 5 === 0 ? "template" : "snippet",
      title: `Block ${b}`,
      content: words(320, b),
      version: 1 + (b % 4),
    };
    if (b % 4 > 0)
      item.history = [
        {
          v: b % 4,
          title: `Block ${b}`,
          content: words(60, b + 1),
          at: 1700000000000,
        },
      ];
    if (b % 7 === 0) item.projectIds = [id("p", b % projects)];
    if (b % 3 === 0) item.folderId = id("lf", b % 30);
    library.push(item);
  }
  const libFolders = Array.from({ length: 30 }, (_, i) => ({
    id: id("lf", i),
    name: `Lib ${i}`,
  }));
  return { tabs, activeId: tabs[1].id, library, libFolders, nodes };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(fn) {
  const start = performance.now();
  const result = fn();
  return [performance.now() - start, result];
}

async function timeAsync(fn) {
  const start = performance.now();
  await fn();
  return performance.now() - start;
}

const text = JSON.stringify({ state: generate() }, null, 2);
const images = JSON.stringify({ state: {} }, null, 2);
console.log(
  `store file: ${(text.length / 1e6).toFixed(1)} MB, ${BLOCKS} blocks, ${TABS} tabs, ${NODES} tree nodes`,
);

// The store plugin hands the page the parsed file; the page's part of a save is serialising it.
const open = async (path) => {
  const values = JSON.parse(path === "state.json" ? text : images);
  return {
    get: async (key) => values[key],
    set: async (key, value) => {
      values[key] = JSON.stringify(value);
    },
    delete: async () => true,
    save: async () => {},
  };
};
const storage = {
  getItem: (key) => (key === "kv.starter" ? "done" : null),
  setItem() {},
};

const parseTimes = [];
const initTimes = [];
const stringifyTimes = [];
const saveTimes = [];
let docs;
for (let run = 0; run < RUNS; run++) {
  parseTimes.push(time(() => JSON.parse(text))[0]);
  const persistence = new store.Persistence({ open, storage: () => storage });
  const docStore = store.createPersistentDocStore(persistence);
  initTimes.push(await timeAsync(() => docStore.getState().init()));
  const state = docStore.getState();
  docs = state;
  const payload = store.docStateRecord(state);
  stringifyTimes.push(time(() => JSON.stringify(payload))[0]);
  saveTimes.push(
    await timeAsync(() => persistence.saveStoreFile("state.json", store.docStateRecord(state))),
  );
  // Run the saves the start scheduled, so that this run's store can be collected.
  await persistence.flushSaves();
}
const parsed = () => JSON.parse(text).state;
const migrateTimes = [];
for (let run = 0; run < RUNS; run++) {
  const input = {
    stored: parsed(),
    pictures: {},
    starterDone: true,
    newId: () => crypto.randomUUID(),
  };
  migrateTimes.push(time(() => store.loadedFields(input))[0]);
  if (process.env.DETAIL) {
    const st = parsed();
    const a = time(() => store.migrateTabsAndNodes(st, () => crypto.randomUUID()))[0];
    const b = time(() => store.normalizeLibrary(st.library, new Set(), new Set()))[0];
    console.log(`  tabs+nodes ${a.toFixed(1)} ms, library ${b.toFixed(1)} ms`);
  }
}
await server.close();

const parse = median(parseTimes);
const init = median(initTimes);
const stringify = median(stringifyTimes);
const save = median(saveTimes);
console.log(
  `loaded: ${docs.tabs.length} tabs, ${docs.library.length} items, ${docs.nodes.length} nodes`,
);
console.log(`JSON.parse      ${parse.toFixed(1)} ms`);
console.log(
  `init            ${init.toFixed(1)} ms (of which migration ${median(migrateTimes).toFixed(1)} ms)`,
);
console.log(`JSON.stringify  ${stringify.toFixed(1)} ms`);
console.log(`save            ${save.toFixed(1)} ms`);
console.log(`init / JSON.parse:     ${(init / parse).toFixed(2)} (aim <= 1.5)`);
console.log(`save / JSON.stringify: ${(save / stringify).toFixed(2)} (aim <= 1.3)`);
