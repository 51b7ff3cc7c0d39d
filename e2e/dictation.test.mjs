// Dictation in the real window: a new user presses the dictation key, gets the set-up dialog,
// downloads the model there, picks hold mode in the settings, then holds the key, speaks into a
// private PulseAudio microphone and releases it; the text lands at the cursor. The recognition
// is an engine of the test's own (the real model is not available here); the audio, the
// recorder, its preparation and the engine's interface are the product's.
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { editorShown, launch } from "./harness.mjs";
import { MODEL_FILE, modelServer, privateServer, speech } from "./speechPeers.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key } = require("selenium-webdriver");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const TRANSCRIPT = "  recognised words \n";
const ENGINE = join(
  dirname(process.env.KAVRIN_BINARY ?? ""),
  "tests/speech/libfake_transcribe_engine.so",
);

let app;
let pulse;
const work = mkdtempSync(join(tmpdir(), "kavrin-dictation-e2e-"));
const model = randomBytes(256 * 1024);
const host = modelServer(model);

before(async () => {
  assert.ok(existsSync(ENGINE), `engine of the test's own at ${ENGINE}`);
  pulse = await privateServer(join(work, "pulse"));
  const url = await host.start();
  app = await launch({
    env: {
      PULSE_SERVER: pulse.server,
      KAVRIN_TEST_MODEL_URL: url,
      KAVRIN_TEST_MODEL_BYTES: String(model.length),
      KAVRIN_TEST_MODEL_SHA256: createHash("sha256").update(model).digest("hex"),
      KAVRIN_TEST_SPEECH_LIBRARY: ENGINE,
      KAVRIN_FAKE_TRANSCRIPT: TRANSCRIPT,
    },
  });
  await editorShown(app);
});
after(async () => {
  await app?.quit();
  pulse?.stop();
  await host.stop();
  rmSync(work, { recursive: true, force: true });
});

const click = async (css) => (await app.driver.findElement(By.css(css))).click();
const present = (css) =>
  app.driver.executeScript("return !!document.querySelector(arguments[0])", css);
const editorText = () =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.cm-content .cm-line')].map((l) => l.textContent).join('\\n')",
  );
// Ctrl+Alt+D, held for the given time. One chain of actions: the driver does not return from
// a chain that leaves keys down.
const dictationKey = (holdMs = 0) => {
  let chain = app.driver
    .actions({ async: true })
    .keyDown(Key.CONTROL)
    .keyDown(Key.ALT)
    .keyDown("d");
  if (holdMs > 0) chain = chain.pause(holdMs);
  return chain.keyUp("d").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
};

test("set up, hold the key, speak, release: the text lands at the cursor", async () => {
  const editor = await app.driver.findElement(By.css(".cm-content"));
  await editor.click();
  await editor.sendKeys("Hello.", Key.ARROW_LEFT);

  // Without the model the key opens the set-up; the download runs there to "Done".
  await dictationKey();
  await app.driver.wait(
    () => present('[data-speech="setup"] [data-speech-setup="download"]'),
    5000,
  );
  await click('[data-speech-setup="download"]');
  await app.driver.wait(() => present('[data-speech-setup="close"]'), 10000);
  const progress = await app.driver.findElement(By.css('[data-speech-setup="progress-text"]'));
  assert.match(await progress.getText(), /^(Fertig|Done)/);
  await click('[data-speech-setup="close"]');
  assert.equal(await present('[data-speech="setup"]'), false);
  assert.equal(existsSync(join(app.dataDir, "models", MODEL_FILE)), true);

  // Hold mode in the dictation settings; while the tab is open the key does nothing.
  await click(".app-menu-btn");
  await click('.main-menu [data-id="settings"]');
  await click('[data-settings-tab="speech"]');
  await app.driver.wait(() => present('[data-setting="speech"] [data-speech-set="state"]'), 5000);
  await click('[data-setting="speechMode"] [data-value="hold"]');
  await app.listen("speech://level");
  await dictationKey();
  await sleep(300);
  assert.equal((await app.events("speech://level")).length, 0);
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.driver.wait(async () => !(await present('[data-dialog="settings"]')), 3000);
  // The editor keeps its cursor (after "Hello") while the dialogs were open.

  // Hold the key, speak, release (the microphone's pipe first plays what it held before).
  const playing = pulse.play(speech(work, "Hello, this is a dictation test."));
  await dictationKey(playing + 2000);
  await app.driver
    .wait(async () => (await editorText()) === "Hello recognised words.", 10000)
    .catch(async (error) => {
      const toasts = await app.driver.executeScript(
        "return [...document.querySelectorAll('.toast')].map((t) => t.textContent)",
      );
      throw new Error(`${error.message}: ${JSON.stringify(await editorText())} ${toasts}`);
    });
  const levels = await app.events("speech://level");
  assert.ok(Math.max(...levels.map((event) => event.level ?? 0)) > 0.1, "the speech was heard");

  // The toolbar's microphone button follows the phase.
  assert.equal(
    await app.driver.executeScript(
      'return document.querySelector(\'[data-group="speech"] [data-act="mic"]\')?.dataset.phase',
    ),
    "idle",
  );

  // The cursor sits right after the inserted text, and the editor has the focus.
  await app.driver.actions().sendKeys("!").perform();
  assert.equal(await editorText(), "Hello recognised words!.");
});
