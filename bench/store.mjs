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
const { generate, SIZES } = await import("./store-data.mjs");

const RUNS = 9;
const { BLOCKS, TABS, NODES } = SIZES;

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
