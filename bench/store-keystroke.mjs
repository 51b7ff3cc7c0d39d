#!/usr/bin/env node
// A keystroke in a 2 MB prompt with 300 variables in the running application (the test build
// under WebKitWebDriver), from key event to the next painted frame: with the prompt alone in
// its store, and with the same prompt inside the 21 MB store of bench/store-data.mjs (5,000
// blocks, 500 tabs, 2,000 tree nodes). The baseline is a bare CodeMirror editor with the same
// text, made in the same page from the application's own CodeMirror and laid over the window,
// typed into in turns with the prompt editor. Prints the medians and 90th percentiles, their
// ratios to the bare editor (aim: median <= 1.5, p90 <= 2) and inside / alone (aim: 1), and
// the page's own work for one typed character.
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/store-keystroke.mjs
//   KAVRIN_BINARY (default build/test/kavrin), KEYS per run (default 40), ROUNDS (default 3).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { FRAME_PROBE } from "./frame-probe.mjs";
import { generate } from "./store-data.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY ??= resolve(root, "build", "test", "kavrin");
process.env.NODE_PATH ??= join(root, "web", "node_modules");
const { launch } = await import("../e2e/harness.mjs");
const KEYS = Number(process.env.KEYS ?? 40);
const ROUNDS = Number(process.env.ROUNDS ?? 3);

// The prompt: Markdown paragraphs using 300 variables, 2 MB.
let content = "";
for (let k = 0; content.length < 2 * 1024 * 1024; k++) {
  content +=
    k % 5 === 4
      ? `- item ${k}: use {{var${k % 300}}} here\n- and {{var${(k * 7) % 300}}} there\n\n`
      : `Paragraph ${k} of a long prompt with **some** Markdown, {{var${k % 300}}} and plain words.\nIt goes on for a second line.\n\n`;
}
const vars = Object.fromEntries(Array.from({ length: 300 }, (_, k) => [`var${k}`, `value ${k}`]));
const prompt = { id: "bench-prompt", title: "Bench", content, vars, anchors: [] };
const middle = content.indexOf("Paragraph", content.length / 2) + 4;

async function measure(state) {
  const dataDir = mkdtempSync(join(tmpdir(), "kv-storekeys-"));
  writeFileSync(join(dataDir, "state.json"), JSON.stringify({ state }, null, 2));
  const app = await launch({ dataDir });
  const { driver } = app;
  try {
    await driver.manage().window().setRect({ width: 1400, height: 900 });
    await driver.wait(
      () =>
        driver.executeScript(
          "const v = window.__kavrinAutomation?.editor(); return !!v && v.state.doc.length > 1000000",
        ),
      120000,
    );
    await driver.executeScript(FRAME_PROBE);
    // The bare editor: the application's CodeMirror with no extensions, over the whole window.
    await driver.executeScript(
      `
      const View = window.__kavrinAutomation.editor().constructor;
      const cover = document.createElement("div");
      cover.style.cssText = "position:fixed;inset:0;z-index:100000;background:#fff;overflow:hidden;display:none";
      document.body.append(cover);
      window.__bare = { cover, view: new View({ doc: arguments[0], parent: cover }) };`,
      content,
    );
    const focus = async (bare) => {
      await driver.executeScript(
        `
        const bare = arguments[1];
        window.__bare.cover.style.display = bare ? "block" : "none";
        const view = bare ? window.__bare.view : window.__kavrinAutomation.editor();
        view.dispatch({ selection: { anchor: arguments[0] }, scrollIntoView: true });
        view.focus();`,
        middle,
        bare,
      );
      await new Promise((r) => setTimeout(r, 1500));
    };
    const samples = { app: [], bare: [] };
    for (let round = 0; round < ROUNDS; round++) {
      for (const bare of [false, true]) {
        await focus(bare);
        await driver.executeScript("window.__samples = []");
        let actions = driver.actions({ async: true });
        for (let k = 0; k < KEYS; k++) actions = actions.sendKeys("x").pause(120);
        await actions.perform();
        await new Promise((r) => setTimeout(r, 1500)); // the save after the pause runs here
        samples[bare ? "bare" : "app"].push(
          ...(await driver.executeScript("return window.__samples")).slice(3),
        );
      }
    }
    await focus(false);
    const cost = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const view = window.__kavrinAutomation.editor();
      (async () => {
        let best = Infinity;
        for (let k = 0; k < 30; k++) {
          const at = view.state.selection.main.head;
          const t0 = performance.now();
          view.dispatch({ changes: { from: at, insert: "y" }, selection: { anchor: at + 1 }, userEvent: "input.type" });
          await Promise.resolve();
          void document.body.offsetHeight;
          view.coordsAtPos(at);
          best = Math.min(best, performance.now() - t0);
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        }
        done(best);
      })();`);
    const figures = (values) => {
      const sorted = [...values].sort((a, b) => a - b);
      const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
      return { median: at(0.5), p90: at(0.9), count: values.length };
    };
    return { ...figures(samples.app), cost, bare: figures(samples.bare) };
  } finally {
    await app.quit();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const alone = await measure({
  tabs: [prompt],
  activeId: prompt.id,
  library: [],
  libFolders: [],
  nodes: [],
});
const big = generate(1);
const inside = await measure({ ...big, tabs: [prompt, ...big.tabs], activeId: prompt.id });
const row = (name, m) =>
  `${name.padEnd(34)} median ${m.median.toFixed(1).padStart(6)} ms  p90 ${m.p90.toFixed(1).padStart(6)} ms  (${m.count} keys)`;
const ratios = (m) =>
  `${"  against bare CodeMirror".padEnd(34)} median ${(m.median / m.bare.median).toFixed(2)}  p90 ${(m.p90 / m.bare.p90).toFixed(2)}  (aim <= 1.5 and <= 2)`;
console.log(
  `keystroke to painted frame, ${(content.length / 1048576).toFixed(2)} MB prompt with 300 variables, in the running application`,
);
for (const [name, m] of [
  ["alone in its store", alone],
  ["inside the 21 MB store", inside],
]) {
  console.log(row(name, m));
  console.log(row("  bare CodeMirror, same page", m.bare));
  console.log(ratios(m));
  console.log(`  one character in the page, best of 30: ${m.cost.toFixed(2)} ms`);
}
console.log(
  `ratios inside / alone: median ${(inside.median / alone.median).toFixed(2)}, p90 ${(inside.p90 / alone.p90).toFixed(2)} (aim: 1)`,
);
