#!/usr/bin/env node
// Start of the application against WebKitGTK's MiniBrowser showing the same page with the same
// documents, on a private display, at several store sizes (default 0, 2 and 21 MB of state.json
// from bench/store-data.mjs), warm and cold, runs alternating (one untimed warm-up of each
// first). What the user waits for, measured per run:
//   - first render: from spawning the process to the page's first painted view (the element
//     with data-view, not the loading placeholder, and the frame after that has run), so with
//     the documents loaded. The test build reports it on stdout (KAVRIN_TEST_REPORT_RENDER=1);
//     MiniBrowser gets the same page files from a server on 127.0.0.1 with a script that
//     requests /rendered at the same point.
//   - memory: resident set (VmRSS) and proportional set (Pss from /proc/PID/smaps_rollup,
//     shared pages split between the processes) of the process and all its descendants
//     (WebKitWebProcess, WebKitNetworkProcess), summed, read SETTLE ms after the first render;
//     the host process's own Pss, and what the store adds to it (its anonymous memory over
//     that at the empty store) against the store file's size.
// Warm: the files the processes map and read are in the page cache (after the warm-up). Cold:
// before each run the page cache of those files (the executables, every library and data file
// mapped by the process trees of the warm-up, the page files, the store file) is dropped with
// posix_fadvise (pages other processes on the machine map stay cached).
// The same data in MiniBrowser: the page has no host there, so the probe script gives it a
// message handler that sends each call to the server, which answers the store plugin's calls
// from the same store file (load, get; set and save change nothing) and fails every other call.
// MiniBrowser's window is 1024x768 (the application's is 1280x800); the element count printed
// shows both painted the same views (with documents, the larger window has a few more library
// rows and editor lines in view). Every run starts on a new data folder holding only the
// store file. Prints, per size and mode, the medians and the ratio of the first renders (aim:
// <= 1.05), and the growth of the first render per MB of store (aim: <= 25 ms per MB).
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/startup.mjs
//   KAVRIN_BINARY (default build/test/kavrin), MINIBROWSER, RUNS (default 5), SETTLE (2000),
//   SIZES (store sizes as scales of the 21 MB store, default "0,0.1,1"), MODES ("warm,cold").
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:http";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { generate } from "./store-data.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(root, "web", "dist");
const BINARY = resolve(process.env.KAVRIN_BINARY ?? join(root, "build", "test", "kavrin"));
const MINIBROWSER =
  process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const RUNS = Number(process.env.RUNS ?? 5);
const SETTLE = Number(process.env.SETTLE ?? 2000);
const SCALES = (process.env.SIZES ?? "0,0.1,1").split(",").map(Number);
const MODES = (process.env.MODES ?? "warm,cold").split(",");
const TIMEOUT = 60000;

for (const [what, path] of [
  ["the test build", BINARY],
  ["the built page", join(dist, "index.html")],
  ["MiniBrowser", MINIBROWSER],
]) {
  if (!existsSync(path)) {
    console.error(`${what} is missing: ${path} (build with scripts/build.sh test)`);
    process.exit(2);
  }
}
if (!process.env.DISPLAY) {
  console.error('no display: run under xvfb-run -a -s "-screen 0 1920x1080x24"');
  process.exit(2);
}
if (MODES.some((mode) => mode !== "warm" && mode !== "cold")) {
  console.error(`MODES takes warm and cold: ${MODES.join(",")}`);
  process.exit(2);
}

// 1. The page for MiniBrowser: the built files, plus the same first-render probe the test build
// adds, reporting over HTTP instead of the command channel, and a message handler that carries
// the page's calls to the server.
const PROBE = `(() => {
  if (!window.webkit?.messageHandlers?.kavrin) {
    const kavrin = {
      postMessage: (message) =>
        fetch("/host", { method: "POST", body: message }).then((reply) => reply.text()),
    };
    window.webkit = { messageHandlers: { kavrin } };
  }
  const report = () => {
    const elements = document.getElementById("root").querySelectorAll("*").length;
    fetch("/rendered" + location.search + "&elements=" + elements, { method: "POST" });
  };
  const painted = () => requestAnimationFrame(() => setTimeout(report, 0));
  // The view itself, not its loading placeholder.
  const shown = (root) => root.querySelector("[data-view]:not(.loading)");
  const watch = () => {
    const root = document.getElementById("root");
    if (!root) return;
    if (shown(root)) return painted();
    new MutationObserver((_, observer) => {
      if (!shown(root)) return;
      observer.disconnect();
      painted();
    }).observe(root, { childList: true, subtree: true });
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watch);
  else watch();
})();`;
const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".json": "application/json",
};
const index = readFileSync(join(dist, "index.html"), "utf8").replace(
  "<head>",
  '<head>\n    <script src="/__probe.js"></script>',
);

// The store plugin's calls as the host answers them, from the files of the run's data folder
// (read at each load, as the host does); every other call fails as one without a host would.
let dataDir = null; // of the MiniBrowser run under way
const opened = new Map(); // rid -> store file name
function answerCall(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return JSON.stringify({ err: "invalid message" });
  }
  const { cmd, args } = message;
  if (cmd === "plugin:store|load" || cmd === "plugin:store|get_store") {
    const rid = opened.size + 1;
    opened.set(rid, { name: args.path, values: null });
    return JSON.stringify({ ok: rid });
  }
  const store = opened.get(args?.rid);
  if (cmd === "plugin:store|get" && store) {
    if (store.values === null) {
      const path = join(dataDir, store.name);
      store.values = existsSync(path) ? readFileSync(path, "utf8") : null;
    }
    // The value's text as it stands in the file, cut out without parsing it here either.
    const head = '{\n  "state": ';
    if (args.key === "state" && store.values?.startsWith(head)) {
      return `{"ok":[${store.values.slice(head.length, store.values.lastIndexOf("}"))},true]}`;
    }
    return JSON.stringify({ ok: [null, false] });
  }
  if (cmd === "plugin:store|set" || cmd === "plugin:store|save") return '{"ok":null}';
  return JSON.stringify({ err: "no host" });
}

let rendered = null; // resolves the MiniBrowser run waiting for its report
const server = createServer((req, res) => {
  const { pathname, search } = new URL(req.url, "http://127.0.0.1");
  const headers = { "cache-control": "no-store" };
  if (pathname === "/rendered") {
    res.writeHead(204, headers).end();
    rendered?.(new URLSearchParams(search));
    return;
  }
  if (pathname === "/host") {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const body = answerCall(Buffer.concat(chunks).toString("utf8"));
      res.writeHead(200, { ...headers, "content-type": "application/json" }).end(body);
    });
    return;
  }
  let body;
  let type;
  if (pathname === "/" || pathname === "/index.html") {
    [body, type] = [index, types[".html"]];
  } else if (pathname === "/__probe.js") {
    [body, type] = [PROBE, types[".js"]];
  } else {
    const path = join(dist, decodeURIComponent(pathname));
    try {
      if (!path.startsWith(dist + "/")) throw new Error("outside the page");
      body = readFileSync(path);
      type = types[extname(path)] ?? "application/octet-stream";
    } catch {
      res.writeHead(404, headers).end();
      return;
    }
  }
  res.writeHead(200, { ...headers, "content-type": type }).end(body);
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;

// 2. Memory and mapped files of a process tree, from /proc.
function children() {
  const byParent = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, "utf8");
    } catch {
      continue; // ended meanwhile
    }
    // The name in parentheses may hold spaces; the parent is the second field after it.
    const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (!byParent.has(parent)) byParent.set(parent, []);
    byParent.get(parent).push(Number(name));
  }
  return byParent;
}

function tree(pid) {
  const byParent = children();
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(byParent.get(all[i]) ?? []));
  return all;
}

function kib(text, field) {
  const match = text.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"));
  return match ? Number(match[1]) : 0;
}

function memory(pid) {
  const processes = [];
  for (const each of tree(pid)) {
    try {
      const status = readFileSync(`/proc/${each}/status`, "utf8");
      const rollup = readFileSync(`/proc/${each}/smaps_rollup`, "utf8");
      // The command's file name: the host renames its main thread, and so its Name.
      const command = readFileSync(`/proc/${each}/cmdline`, "utf8").split("\0")[0];
      processes.push({
        pid: each,
        name: command.slice(command.lastIndexOf("/") + 1),
        rss: kib(status, "VmRSS"),
        pss: kib(rollup, "Pss"),
        anonymous: kib(rollup, "Anonymous"),
      });
    } catch {
      // ended meanwhile
    }
  }
  return processes;
}

// Every regular file the processes map, with their executables.
function mappedFiles(pids) {
  const files = new Set();
  for (const pid of pids) {
    try {
      files.add(readlinkSync(`/proc/${pid}/exe`));
      for (const line of readFileSync(`/proc/${pid}/maps`, "utf8").split("\n")) {
        const path = line.slice(line.indexOf("/"));
        if (line.includes("/") && !path.endsWith(" (deleted)") && !path.startsWith("/dev/")) {
          files.add(path);
        }
      }
    } catch {
      // ended meanwhile
    }
  }
  return files;
}

// Drops the page cache of the files (the pages no process maps).
function evict(files) {
  const list = [...files].filter((path) => existsSync(path) && statSync(path).isFile());
  execFileSync(
    "python3",
    [
      "-c",
      "import os,sys\nfor p in sys.argv[1:]:\n fd=os.open(p,os.O_RDONLY)\n" +
        " os.posix_fadvise(fd,0,0,os.POSIX_FADV_DONTNEED)\n os.close(fd)",
      ...list,
    ],
    { stdio: "inherit" },
  );
}

// 3. One run: spawn, wait for the report, settle, read the memory, end the processes.
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const seen = new Set(); // the files mapped by any process tree so far, for the cold runs

async function once(kind, run, store, cold) {
  const work = mkdtempSync(join(tmpdir(), "kv-startbench-"));
  const data = join(work, "data");
  mkdirSync(data);
  if (store) writeFileSync(join(data, "state.json"), store.text);
  let child;
  let ended;
  try {
    let reported;
    const report = new Promise((done) => (reported = done));
    if (cold) {
      evict([
        ...seen,
        join(data, "state.json"),
        ...readdirSync(dist, { recursive: true }).map((name) => join(dist, name)),
      ]);
    }
    let started;
    if (kind === "app") {
      started = performance.now();
      child = spawn(BINARY, [], {
        env: { ...process.env, KAVRIN_DATA_DIR: data, KAVRIN_TEST_REPORT_RENDER: "1" },
        stdio: ["ignore", "pipe", "ignore"],
      });
      let buffered = "";
      child.stdout.on("data", (chunk) => {
        buffered += chunk;
        const line = buffered.match(/^kavrin-test: rendered main (-?\d+)$/m);
        if (line) reported({ at: performance.now(), elements: Number(line[1]) });
      });
    } else {
      dataDir = data;
      opened.clear();
      rendered = (query) => {
        if (query.get("run") === String(run)) {
          reported({ at: performance.now(), elements: Number(query.get("elements")) });
        }
      };
      started = performance.now();
      child = spawn(MINIBROWSER, [`${origin}/?run=${run}`], {
        env: { ...process.env, XDG_DATA_HOME: data, XDG_CACHE_HOME: join(work, "cache") },
        stdio: "ignore",
      });
    }
    ended = new Promise((done) => child.once("exit", done));
    const failed = Promise.race([
      ended.then(() => Promise.reject(new Error(`${kind} ended before its first render`))),
      new Promise((_, fail) =>
        setTimeout(() => fail(new Error(`${kind}: no first render`)), TIMEOUT).unref(),
      ),
    ]);
    const { at, elements } = await Promise.race([report, failed]);
    await sleep(SETTLE);
    const processes = memory(child.pid);
    for (const file of mappedFiles(processes.map((p) => p.pid))) seen.add(file);
    return { render: at - started, elements, processes };
  } finally {
    rendered = null;
    if (child && child.exitCode === null && child.signalCode === null) {
      const descendants = tree(child.pid).slice(1);
      child.kill("SIGTERM");
      await Promise.race([ended, sleep(5000)]);
      // WebKit's processes end with their host; any left behind are ended here.
      await sleep(200);
      for (const pid of descendants) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
    }
    rmSync(work, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const mib = (k) => `${(k / 1024).toFixed(1)} MiB`;
const row = (label, value) => console.log(`${label.padEnd(36)}${value}`.trimEnd());

function summarise(runs) {
  const names = {};
  for (const { processes } of runs) {
    for (const { name } of processes) names[name] = true;
  }
  const ofName = (r, name, field) =>
    r.processes.filter((p) => p.name === name).reduce((sum, p) => sum + p[field], 0);
  return {
    render: median(runs.map((r) => r.render)),
    renders: runs.map((r) => r.render.toFixed(0)).join(" "),
    elements: [...new Set(runs.map((r) => r.elements))].join("/"),
    rss: median(runs.map((r) => r.processes.reduce((sum, p) => sum + p.rss, 0))),
    pss: median(runs.map((r) => r.processes.reduce((sum, p) => sum + p.pss, 0))),
    own: median(runs.map((r) => r.processes[0]?.pss ?? 0)),
    ownAnonymous: median(runs.map((r) => r.processes[0]?.anonymous ?? 0)),
    // Median per process name, over the runs, of that name's sum within a run.
    parts: Object.keys(names).map((name) => {
      const count = Math.max(...runs.map((r) => r.processes.filter((p) => p.name === name).length));
      const rss = median(runs.map((r) => ofName(r, name, "rss")));
      const pss = median(runs.map((r) => ofName(r, name, "pss")));
      return `${name}${count > 1 ? ` x${count}` : ""} ${mib(rss)} (Pss ${mib(pss)})`;
    }),
  };
}

try {
  const stores = SCALES.map((scale) => {
    if (scale === 0) return { scale, size: 0, text: null };
    const text = JSON.stringify({ state: generate(scale) }, null, 2);
    return { scale, size: Buffer.byteLength(text), text };
  });
  // One warm-up of each at the largest size; it also names the files a cold run evicts.
  const largest = stores.reduce((a, b) => (b.size > a.size ? b : a));
  await once("app", 0, largest.text && largest, false);
  await once("minibrowser", 0, largest.text && largest, false);

  row("runs each:", `${RUNS}, alternating, after one warm-up each`);
  row("load (1-min average at start):", readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
  const growth = {};
  const empty = {}; // the host's anonymous memory at the empty store, by mode
  let run = 1;
  for (const mode of MODES) {
    for (const store of stores) {
      const results = { app: [], minibrowser: [] };
      for (let each = 0; each < RUNS; each++, run++) {
        for (const kind of each % 2 ? ["minibrowser", "app"] : ["app", "minibrowser"]) {
          results[kind].push(await once(kind, run, store.text && store, mode === "cold"));
        }
      }
      const app = summarise(results.app);
      const minibrowser = summarise(results.minibrowser);
      (growth[mode] ??= []).push({ mb: store.size / 1e6, app, minibrowser });
      console.log(`\n${mode}, store ${(store.size / 1e6).toFixed(1)} MB:`);
      row("first render, median:", "");
      row("  application (test build):", `${app.render.toFixed(0)} ms  (runs: ${app.renders})`);
      row(
        "  MiniBrowser, same page and data:",
        `${minibrowser.render.toFixed(0)} ms  (runs: ${minibrowser.renders})`,
      );
      row(
        "ratio application / MiniBrowser:",
        `${(app.render / minibrowser.render).toFixed(2)} (aim <= 1.05)`,
      );
      row("elements in #root at first render:", `${app.elements} / ${minibrowser.elements}`);
      row(`memory ${SETTLE} ms after, median:`, "");
      row("  application RSS:", `${mib(app.rss)}  (Pss ${mib(app.pss)})`);
      row("", app.parts.join(", "));
      row("  MiniBrowser RSS:", `${mib(minibrowser.rss)}  (Pss ${mib(minibrowser.pss)})`);
      row("", minibrowser.parts.join(", "));
      row(
        "Pss application / MiniBrowser:",
        `${(app.pss / minibrowser.pss).toFixed(2)} (aim <= 1.15)`,
      );
      if (store.size === 0) empty[mode] = app.ownAnonymous;
      if (store.size > 0) {
        // What the store adds to the host: its anonymous memory over that at the empty store
        // (Pss also moves with what other processes on the machine share of the libraries).
        const added = app.ownAnonymous - (empty[mode] ?? 0);
        row("host's own Pss, anonymous memory:", `${mib(app.own)}, ${mib(app.ownAnonymous)}`);
        if (empty[mode] !== undefined) {
          row(
            "  added by the store / store file:",
            `${mib(added)}, ${((added * 1024) / store.size).toFixed(2)} times (aim <= 2)`,
          );
        }
      }
    }
  }
  // Least-squares slope of the first render over the store size.
  const slope = (points, pick) => {
    const n = points.length;
    const mx = points.reduce((s, p) => s + p.mb, 0) / n;
    const my = points.reduce((s, p) => s + pick(p), 0) / n;
    const sxy = points.reduce((s, p) => s + (p.mb - mx) * (pick(p) - my), 0);
    const sxx = points.reduce((s, p) => s + (p.mb - mx) ** 2, 0);
    return sxy / sxx;
  };
  console.log("\ngrowth of the first render per MB of store (least squares over the sizes):");
  for (const [mode, points] of Object.entries(growth)) {
    if (points.length < 2) continue;
    row(
      `  ${mode}:`,
      `application ${slope(points, (p) => p.app.render).toFixed(1)} ms/MB, MiniBrowser ` +
        `${slope(points, (p) => p.minibrowser.render).toFixed(1)} ms/MB (aim <= 25)`,
    );
  }
  row("load (1-min average at end):", readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
} finally {
  server.close();
}
