#!/usr/bin/env node
// A keystroke in a 2 MB prompt with 300 variables, from key event to the next painted frame:
// the prompt editor with its result panel against a bare CodeMirror editor with the same text,
// in the same engine (WebKitGTK's MiniBrowser, driven by WebKitWebDriver under Xvfb).
// Prints the medians and their ratio (aim: <= 1.5).
// Run: xvfb-run -a node bench/editor-keystroke.mjs   (needs web/node_modules)
// PROBES=1 (or a list of panes) adds each pane's average cost of a character; SPLIT=pane,...
// splits that cost into the change (parse included), the renders after it and the layout.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, "..", "web");
const webRequire = createRequire(join(web, "package.json"));
const fromWeb = async (name) => import(pathToFileURL(webRequire.resolve(name)).href);

const MINIBROWSER =
  process.env.MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const KEYS = Number(process.env.KEYS ?? 40);

// 1. Build the bench page.
const out = mkdtempSync(join(tmpdir(), "kv-keybench-"));
const { build, loadConfigFromFile } = await fromWeb("vite");
const react = (await fromWeb("@vitejs/plugin-react")).default;
// The page's own changes to the parser packages, so that the editors here parse as the page's.
const page = await loadConfigFromFile(
  { command: "build", mode: "production" },
  join(web, "vite.config.ts"),
);
const parserFixes = page.config.plugins.flat().filter((plugin) => plugin?.name === "parser-fixes");
const alias = Object.fromEntries(
  [
    "react",
    "react-dom",
    "@codemirror/view",
    "@codemirror/state",
    "@codemirror/language",
    "@codemirror/lang-markdown",
  ].map((name) => [name, join(web, "node_modules", name)]),
);
await build({
  root: join(here, "editor"),
  configFile: false,
  logLevel: "warn",
  plugins: [react(), ...parserFixes],
  resolve: { alias, dedupe: ["react", "react-dom", "@codemirror/state", "@codemirror/view"] },
  build: { outDir: out, emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 4096 },
});

// 2. Serve it on 127.0.0.1.
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = join(out, new URL(req.url, "http://x").pathname.replace(/^\/$/, "/index.html"));
  let body;
  try {
    if (!path.startsWith(out)) throw new Error("outside");
    body = readFileSync(path);
  } catch {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" });
  res.end(body);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

// 3. Drive MiniBrowser through WebKitWebDriver.
const driverPort = 4400 + Math.floor(Math.random() * 500);
const driverProcess = spawn("WebKitWebDriver", [`--port=${driverPort}`], { stdio: "ignore" });
await new Promise((resolve) => setTimeout(resolve, 800));
const { Builder } = await fromWeb("selenium-webdriver");
let driver;
try {
  driver = await new Builder()
    .usingServer(`http://127.0.0.1:${driverPort}`)
    .withCapabilities({
      browserName: "MiniBrowser",
      "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
    })
    .build();
  await driver.manage().window().setRect({ width: 1400, height: 900 });
  await driver.get(url);
  await driver.wait(
    () => driver.executeScript("return !!window.kvBench && window.kvBench.ready()"),
    60000,
  );

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };
  async function measure(which) {
    await driver.executeScript(`window.kvBench.show(${JSON.stringify(which)})`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    let actions = driver.actions({ async: true });
    for (let k = 0; k < KEYS; k++) actions = actions.sendKeys("x").pause(120);
    await actions.perform();
    await new Promise((resolve) => setTimeout(resolve, 500));
    const samples = await driver.executeScript("return window.kvBench.take()");
    return samples.slice(3); // the first keys warm the engine up
  }
  // Alternate, so that all see the same engine state; two rounds each.
  const panes = ["bare", "configured", "editor", "full"];
  const samples = Object.fromEntries(panes.map((name) => [name, []]));
  for (let round = 0; round < 2; round++) {
    for (const name of panes) samples[name].push(...(await measure(name)));
  }
  if (process.env.PROBES) {
    for (const name of (process.env.PROBES === "1"
      ? "bare,configured,editor,full,md,basic,gutter,wrap,scheme"
      : process.env.PROBES
    ).split(",")) {
      const cost = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1]; window.kvBench.cost(${JSON.stringify(name)}).then(done);`,
      );
      console.log(`cost ${name}: ${cost.toFixed(2)} ms per character`);
    }
  }
  if (process.env.SPLIT) {
    for (const name of process.env.SPLIT.split(",")) {
      const split = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1]; window.kvBench.split(${JSON.stringify(name)}).then(done);`,
      );
      console.log(`split ${name}: ${split} ms per character`);
    }
  }
  const m = Object.fromEntries(panes.map((name) => [name, median(samples[name])]));
  console.log(`keys measured per editor:          ${samples.bare.length}`);
  console.log(`medians, key event to painted frame:`);
  console.log(`  bare CodeMirror:                 ${m.bare.toFixed(1)} ms`);
  console.log(`  CodeMirror, same configuration:  ${m.configured.toFixed(1)} ms`);
  console.log(`  prompt editor with its store:    ${m.editor.toFixed(1)} ms`);
  console.log(`  prompt editor and result panel:  ${m.full.toFixed(1)} ms`);
  console.log(`ratio to bare CodeMirror:          ${(m.full / m.bare).toFixed(2)} (aim <= 1.50)`);
  console.log(`ratio to the same configuration:   ${(m.full / m.configured).toFixed(2)}`);
} finally {
  await driver?.quit().catch(() => {});
  driverProcess.kill();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
