#!/usr/bin/env node
// A keystroke in a 2 MB prompt holding 300 linked ranges against the same prompt without
// ranges, in the running application (the test build under WebKitWebDriver): from key event to
// the next painted frame, typed into a plain paragraph in the middle of each tab's text. Both
// tabs live in one store file, so the same window, store and panel serve both; the runs
// alternate between them. Prints the medians and their ratio (aim: <= 1.2).
// Run: scripts/build.sh test && xvfb-run -a -s "-screen 0 1920x1080x24" node bench/linked-keystroke.mjs
//   KAVRIN_BINARY (default build/test/kavrin), KEYS per run (default 40), ROUNDS (default 3),
//   AT: where to type, "middle" (default) or "start" (every range lies behind the cursor).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY ??= resolve(root, "build", "test", "kavrin");
process.env.NODE_PATH ??= join(root, "web", "node_modules");
const { launch } = await import("../e2e/harness.mjs");
const { FRAME_PROBE } = await import("./frame-probe.mjs");
const KEYS = Number(process.env.KEYS ?? 40);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const AT = process.env.AT ?? "middle";

// 1. The prompt: paragraphs, lists and code, with 300 blocks of three lines spread through it.
const BLOCKS = 60;
const library = Array.from({ length: BLOCKS }, (_, k) => ({
  id: `block-${k}`,
  kind: "snippet",
  title: `Block ${k}`,
  content: `Rule ${k}: answer in the voice of role ${k}.\nKeep every claim checkable.\nName the source of each number.`,
  // Every tenth block has moved on, so its copies show a badge.
  version: k % 10 === 0 ? 2 : 1,
}));
let content = "";
const anchors = [];
const plain = (k) =>
  k % 10 === 9
    ? "```js\nconst value = compute(" + k + ");\nconsole.log(value);\n```"
    : k % 3 === 2
      ? `- item ${k}: use {{var${k % 40}}} here\n- and more there\n- a third point`
      : `Paragraph ${k} of a long prompt with **some** Markdown and plain words.\n` +
        "It goes on for a second line with more text to read.\nA third line closes it.";
const linkEvery = Math.floor((2 * 1024 * 1024) / 300 / 180);
for (let k = 0; content.length < 2 * 1024 * 1024; k++) {
  content += plain(k) + "\n\n";
  if (k % linkEvery === 0 && anchors.length < 300) {
    const item = library[anchors.length % BLOCKS];
    anchors.push({
      id: `anchor-${anchors.length}`,
      from: content.length,
      to: content.length + item.content.length,
      ref: { kind: "block", srcId: item.id, title: item.title, rev: "1", base: item.content },
    });
    content += item.content + "\n\n";
  }
}
if (anchors.length !== 300) throw new Error(`only ${anchors.length} ranges`);
const tab = (id, title, list) => ({ id, title, content, vars: {}, anchors: list });
const dataDir = mkdtempSync(join(tmpdir(), "kv-linkbench-"));
writeFileSync(
  join(dataDir, "state.json"),
  JSON.stringify({
    state: {
      tabs: [tab("linked", "Linked", anchors), tab("plain", "Plain", [])],
      activeId: "plain",
      library,
      libFolders: [],
      nodes: [],
    },
  }),
);

// A plain paragraph at the middle of the text (or the first one), outside every range.
const middle = content.indexOf("Paragraph", AT === "start" ? 0 : content.length / 2) + 4;

const app = await launch({ dataDir });
const { driver } = app;
try {
  await driver.manage().window().setRect({ width: 1400, height: 900 });
  await driver.wait(
    () => driver.executeScript("return !!document.querySelector('.app .cm-content')"),
    60000,
  );
  await driver.executeScript(FRAME_PROBE);

  const show = async (id) => {
    await driver.executeScript(
      `window.__kavrinAutomation.docs.getState().setActive(arguments[0]);`,
      id,
    );
    await driver.wait(
      () =>
        driver.executeScript(
          "const v = window.__kavrinAutomation.editor(); return !!v && v.state.doc.length > 1000000 && document.querySelectorAll('.ref-line').length >= (arguments[0] === 'linked' ? 1 : 0);",
          id,
        ),
      30000,
    );
    await driver.executeScript(
      `const view = window.__kavrinAutomation.editor();
       view.dispatch({ selection: { anchor: arguments[0] }, scrollIntoView: true });
       view.focus();`,
      middle,
    );
    await new Promise((r) => setTimeout(r, 800));
  };
  const measure = async (id) => {
    await show(id);
    await driver.executeScript("window.__samples = []");
    let actions = driver.actions({ async: true });
    for (let k = 0; k < KEYS; k++) actions = actions.sendKeys("x").pause(120);
    await actions.perform();
    await new Promise((r) => setTimeout(r, 500));
    const samples = await driver.executeScript("return window.__samples");
    return samples.slice(3); // the first keys warm the engine up
  };

  // A second figure: the editor's own work for one typed character (the change with the
  // store's update and the views it redraws, then the layout), dispatched in the page.
  const cost = async (id) => {
    await show(id);
    return driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const view = window.__kavrinAutomation.editor();
       (async () => {
         const runs = 30;
         let change = 0;
         let total = 0;
         for (let k = 0; k < runs; k++) {
           const at = view.state.selection.main.head;
           const t0 = performance.now();
           view.dispatch({ changes: { from: at, insert: "y" }, selection: { anchor: at + 1 }, userEvent: "input.type" });
           const t1 = performance.now();
           await Promise.resolve();
           void document.body.offsetHeight;
           view.coordsAtPos(at);
           total += performance.now() - t0;
           change += t1 - t0;
           await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         }
         done({ change: change / runs, total: total / runs });
       })();`,
    );
  };

  const samples = { plain: [], linked: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const id of ["plain", "linked"]) samples[id].push(...(await measure(id)));
  }
  const state = await driver.executeScript(`
    const s = window.__kavrinAutomation.docs.getState();
    const linked = s.tabs.find((t) => t.id === 'linked');
    return { ranges: linked.anchors.length, length: linked.content.length,
             badges: document.querySelectorAll('.ref-badge').length };`);
  const costs = {};
  for (const id of ["plain", "linked", "plain", "linked"]) {
    const c = await cost(id);
    costs[id] = costs[id] && costs[id].total < c.total ? costs[id] : c;
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const m = { plain: median(samples.plain), linked: median(samples.linked) };
  console.log(
    `prompt: ${(content.length / 1048576).toFixed(2)} MB, ranges after typing: ${state.ranges}, typing at: ${AT}`,
  );
  console.log(`keys measured per tab:             ${samples.plain.length}`);
  console.log(`medians, key event to painted frame:`);
  console.log(`  prompt without linked ranges:    ${m.plain.toFixed(1)} ms`);
  console.log(`  prompt with 300 linked ranges:   ${m.linked.toFixed(1)} ms`);
  console.log(
    `ratio:                             ${(m.linked / m.plain).toFixed(2)} (aim <= 1.20)`,
  );
  const f = (c) => `${c.total.toFixed(2)} ms (of which the change ${c.change.toFixed(2)} ms)`;
  console.log(`one character dispatched in the page, best of two runs of 30:`);
  console.log(`  without linked ranges:           ${f(costs.plain)}`);
  console.log(`  with 300 linked ranges:          ${f(costs.linked)}`);
} finally {
  await app.quit();
  rmSync(dataDir, { recursive: true, force: true });
}
