#!/usr/bin/env node
// Start of the application against WebKitGTK's MiniBrowser showing the same page, on a private
// display, runs alternating (one untimed warm-up of each first). Measured per run:
//   - first render: from spawning the process to the page's first painted view (the element
//     with data-view, not the loading placeholder, and the frame after that has run). The test build reports it on stdout
//     (KAVRIN_TEST_REPORT_RENDER=1); MiniBrowser gets the same page files from a server on
//     127.0.0.1 with a script that requests /rendered at the same point.
//   - memory: resident set (VmRSS) of the process and all its descendants (WebKitWebProcess,
//     WebKitNetworkProcess), summed, read SETTLE ms after the first render; the proportional
//     set (Pss, shared pages split between the processes) beside it.
// In MiniBrowser the page has no host to call (its calls fail) and a 1024x768 window (the
// application's is 1280x800); the element count printed shows both painted the same content.
// Every run starts on a new, empty data folder. Prints the medians and the ratio of the first
// renders (aim: <= 1.30).
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/startup.mjs
//   KAVRIN_BINARY (default build/test/kavrin), MINIBROWSER, RUNS (default 5), SETTLE (2000).
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(root, "web", "dist");
const BINARY = resolve(process.env.KAVRIN_BINARY ?? join(root, "build", "test", "kavrin"));
const MINIBROWSER =
  process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const RUNS = Number(process.env.RUNS ?? 5);
const SETTLE = Number(process.env.SETTLE ?? 2000);
const TIMEOUT = 30000;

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

// 1. The page for MiniBrowser: the built files, plus the same first-render probe the test build
// adds, reporting over HTTP instead of the command channel.
const PROBE = `(() => {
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
let rendered = null; // resolves the MiniBrowser run waiting for its report
const server = createServer((req, res) => {
  const { pathname, search } = new URL(req.url, "http://127.0.0.1");
  const headers = { "cache-control": "no-store" };
  if (pathname === "/rendered") {
    res.writeHead(204, headers).end();
    rendered?.(new URLSearchParams(search));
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

// 2. Memory of a process tree, from /proc.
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
        name: command.slice(command.lastIndexOf("/") + 1),
        rss: kib(status, "VmRSS"),
        pss: kib(rollup, "Pss"),
      });
    } catch {
      // ended meanwhile
    }
  }
  return processes;
}

// 3. One run: spawn, wait for the report, settle, read the memory, end the processes.
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function once(kind, run) {
  const work = mkdtempSync(join(tmpdir(), "kv-startbench-"));
  let child;
  let ended;
  try {
    let reported;
    const report = new Promise((done) => (reported = done));
    let started;
    if (kind === "app") {
      started = performance.now();
      child = spawn(BINARY, [], {
        env: {
          ...process.env,
          KAVRIN_DATA_DIR: join(work, "data"),
          KAVRIN_TEST_REPORT_RENDER: "1",
        },
        stdio: ["ignore", "pipe", "ignore"],
      });
      let buffered = "";
      child.stdout.on("data", (chunk) => {
        buffered += chunk;
        const line = buffered.match(/^kavrin-test: rendered main (-?\d+)$/m);
        if (line) reported({ at: performance.now(), elements: Number(line[1]) });
      });
    } else {
      rendered = (query) => {
        if (query.get("run") === String(run)) {
          reported({ at: performance.now(), elements: Number(query.get("elements")) });
        }
      };
      started = performance.now();
      child = spawn(MINIBROWSER, [`${origin}/?run=${run}`], {
        env: { ...process.env, XDG_DATA_HOME: join(work, "data") },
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

try {
  const results = { app: [], minibrowser: [] };
  await once("app", 0);
  await once("minibrowser", 0);
  for (let run = 1; run <= RUNS; run++) {
    for (const kind of run % 2 ? ["app", "minibrowser"] : ["minibrowser", "app"]) {
      results[kind].push(await once(kind, run));
    }
  }

  const mib = (k) => `${(k / 1024).toFixed(1)} MiB`;
  const summary = {};
  for (const [kind, runs] of Object.entries(results)) {
    const names = {};
    for (const { processes } of runs) {
      for (const { name, rss } of processes) (names[name] ??= []).push(rss);
    }
    summary[kind] = {
      render: median(runs.map((r) => r.render)),
      renders: runs.map((r) => r.render.toFixed(0)).join(" "),
      elements: [...new Set(runs.map((r) => r.elements))].join("/"),
      rss: median(runs.map((r) => r.processes.reduce((sum, p) => sum + p.rss, 0))),
      pss: median(runs.map((r) => r.processes.reduce((sum, p) => sum + p.pss, 0))),
      // Median per process name, over the runs, of that name's sum within a run.
      parts: Object.keys(names).map((name) => {
        const perRun = runs.map((r) =>
          r.processes.filter((p) => p.name === name).reduce((sum, p) => sum + p.rss, 0),
        );
        const count = Math.max(
          ...runs.map((r) => r.processes.filter((p) => p.name === name).length),
        );
        return `${name}${count > 1 ? ` x${count}` : ""} ${mib(median(perRun))}`;
      }),
    };
  }
  const { app, minibrowser } = summary;
  const row = (label, value) => console.log(`${label.padEnd(36)}${value}`.trimEnd());
  row("runs each:", `${RUNS}, alternating, after one warm-up each`);
  row("first render, median:", "");
  row("  application (test build):", `${app.render.toFixed(0)} ms  (runs: ${app.renders})`);
  row(
    "  MiniBrowser, same page:",
    `${minibrowser.render.toFixed(0)} ms  (runs: ${minibrowser.renders})`,
  );
  row(
    "ratio application / MiniBrowser:",
    `${(app.render / minibrowser.render).toFixed(2)} (aim <= 1.30)`,
  );
  row("elements in #root at first render:", `${app.elements} / ${minibrowser.elements}`);
  row(`memory ${SETTLE} ms after, median:`, "");
  row("  application RSS:", `${mib(app.rss)}  (Pss ${mib(app.pss)})`);
  row("", app.parts.join(", "));
  row("  MiniBrowser RSS:", `${mib(minibrowser.rss)}  (Pss ${mib(minibrowser.pss)})`);
  row("", minibrowser.parts.join(", "));
} finally {
  server.close();
}
