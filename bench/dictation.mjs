#!/usr/bin/env node
// Benchmark: from the release of the dictation key to the text painted at the cursor, in the
// running application, minus the engine's own time (the stop's reply reports it as `ms`). Hold
// mode; the microphone is a private PulseAudio source fed with espeak-ng speech, the engine
// one of the benchmark's own (KAVRIN_FAKE_ENGINE_MS makes it take that long, default 200 ms).
// Measured per run, in the page: the key release's event time, the stop's reply with its `ms`,
// and the first timer after the frame that shows the text. Baseline in the same page and run:
// a host command's round trip (speech_status) followed by the same text typed at the cursor
// (the web view's insertText), painted.
// Prints the medians (aim: at most 50 ms without the engine).
// Run: scripts/build.sh test && xvfb-run -a node bench/dictation.mjs
//   KAVRIN_BINARY (default build/test/kavrin), RUNS (default 7).
import { mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY ??= resolve(join(root, "build", "test", "kavrin"));
const { launch } = await import("../e2e/harness.mjs");
const { MODEL_FILE, privateServer, speech } = await import("../e2e/speechPeers.mjs");
const require = createRequire(join(root, "web", "package.json"));
const { By, Key } = require("selenium-webdriver");

const RUNS = Number(process.env.RUNS ?? 7);
const ENGINE_MS = process.env.KAVRIN_FAKE_ENGINE_MS ?? "200";
const TRANSCRIPT = "benchmark words";
const MODEL_BYTES = 4096;

const work = mkdtempSync(join(tmpdir(), "kavrin-dictation-bench-"));
const dataDir = join(work, "data");
mkdirSync(join(dataDir, "models"), { recursive: true });
writeFileSync(join(dataDir, "models", MODEL_FILE), "");
truncateSync(join(dataDir, "models", MODEL_FILE), MODEL_BYTES);
const pulse = await privateServer(join(work, "pulse"));
const app = await launch({
  dataDir,
  env: {
    PULSE_SERVER: pulse.server,
    KAVRIN_TEST_MODEL_BYTES: String(MODEL_BYTES),
    KAVRIN_TEST_SPEECH_LIBRARY: join(
      dirname(process.env.KAVRIN_BINARY),
      "tests/speech/libfake_transcribe_engine.so",
    ),
    KAVRIN_FAKE_TRANSCRIPT: TRANSCRIPT,
    KAVRIN_FAKE_ENGINE_MS: ENGINE_MS,
  },
});

// Hold mode, then the page once more so that the dictation store reads it.
await app.driver.executeScript(
  "localStorage.setItem('kv.speech', JSON.stringify({ mode: 'hold' }))",
);
await app.driver.navigate().refresh();
await app.driver.wait(
  () => app.driver.executeScript("return !!document.querySelector('.app .cm-content')"),
  15000,
);

// Marks in the page: the release's event time, the stop's reply, the frame with the text.
const ARM = `
const [transcript] = arguments;
const marks = (window.__benchMarks = {});
// On the prototype: the web view may hand out a new handler object at each access.
const proto = Object.getPrototypeOf(window.webkit.messageHandlers.kavrin);
if (!window.__benchWrapped) {
  const send = proto.postMessage;
  proto.postMessage = async function (message) {
    const reply = await send.call(this, message);
    const text = typeof message === "string" ? message : JSON.stringify(message);
    if (text.includes('"speech_record_stop"')) {
      const answer = typeof reply === "string" ? JSON.parse(reply) : reply;
      window.__benchMarks.reply = performance.now();
      window.__benchMarks.engine = answer?.ok?.ms ?? null;
    }
    return reply;
  };
  window.__benchWrapped = true;
}
window.addEventListener("keyup", (event) => (marks.release ??= event.timeStamp), { capture: true, once: true });
const content = document.querySelector(".cm-content");
const observer = new MutationObserver(() => {
  if (!content.textContent.includes(transcript)) return;
  observer.disconnect();
  requestAnimationFrame(() => setTimeout(() => (marks.painted = performance.now())));
});
observer.observe(content, { subtree: true, childList: true, characterData: true });`;

// The same insertion after one host command's round trip, painted.
const BASELINE = `
const [transcript, done] = arguments;
const content = document.querySelector(".cm-content");
const started = performance.now();
window.webkit.messageHandlers.kavrin
  .postMessage(JSON.stringify({ cmd: "speech_status", args: { dir: null } }))
  .then(() => {
    const observer = new MutationObserver(() => {
      if (!content.textContent.includes(transcript)) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => done(performance.now() - started)));
    });
    observer.observe(content, { subtree: true, childList: true, characterData: true });
    // Typed text as the editor gets it from the web view, at the cursor.
    document.execCommand("insertText", false, transcript);
  });`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const clearEditor = () =>
  app.driver
    .actions()
    .keyDown(Key.CONTROL)
    .sendKeys("a")
    .keyUp(Key.CONTROL)
    .sendKeys(Key.DELETE)
    .perform();

try {
  const editor = await app.driver.findElement(By.css(".cm-content"));
  await editor.click();
  const spoken = speech(work, "Hello, this is a dictation benchmark.");
  const latency = [];
  const engine = [];
  const baseline = [];
  for (let n = 0; n <= RUNS; n++) {
    await clearEditor();
    await app.driver.executeScript(ARM, TRANSCRIPT);
    const playing = pulse.play(spoken);
    await app.driver
      .actions()
      .keyDown(Key.CONTROL)
      .keyDown(Key.ALT)
      .keyDown("d")
      .pause(playing + 2000)
      .keyUp("d")
      .keyUp(Key.ALT)
      .keyUp(Key.CONTROL)
      .perform();
    await app.driver.wait(
      () => app.driver.executeScript("return window.__benchMarks.painted !== undefined"),
      10000,
    );
    const marks = await app.driver.executeScript("return window.__benchMarks");
    await clearEditor();
    await app.driver.manage().setTimeouts({ script: 10000 });
    const floor = await app.driver.executeAsyncScript(BASELINE, TRANSCRIPT);
    if (n === 0) continue; // warm-up
    const total = marks.painted - marks.release;
    latency.push(total - marks.engine);
    engine.push(marks.engine);
    baseline.push(floor);
    console.log(
      `run ${n}: release to painted ${total.toFixed(1)} ms, engine ${marks.engine} ms, without the engine ${(total - marks.engine).toFixed(1)} ms; baseline ${floor.toFixed(1)} ms`,
    );
  }
  console.log(`dictation, ${RUNS} runs, medians:`);
  console.log(`  key release to text painted, minus the engine: ${median(latency).toFixed(1)} ms`);
  console.log(`  the engine's own time (reported):              ${median(engine).toFixed(1)} ms`);
  console.log(`  baseline, a host round trip and the insertion: ${median(baseline).toFixed(1)} ms`);
} finally {
  await app.quit();
  pulse.stop();
  rmSync(work, { recursive: true, force: true });
}
