// Dictation's host commands end to end, from the main page of the running application: a private
// PulseAudio server of the test's own whose microphone is a pipe fed with espeak-ng speech.
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  truncateSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createHash, randomBytes, randomUUID } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { launch } from "./harness.mjs";
import { MODEL_FILE, modelServer, privateServer, speech } from "./speechPeers.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const MODEL_BYTES = 1558162944;

describe("dictation from the page", () => {
  let app;
  let pulse;
  const work = mkdtempSync(join(tmpdir(), "kavrin-speech-e2e-"));

  before(async () => {
    pulse = await privateServer(join(work, "pulse"));
    app = await launch({ env: { PULSE_SERVER: pulse.server } });
  });
  after(async () => {
    await app?.quit();
    pulse?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  test("status of a folder without the model, and of the default folder", async () => {
    const dir = join(work, "models");
    const status = await app.invoke("speech_status", { dir });
    // The driver does not keep the key order; the host test checks it.
    assert.deepEqual(Object.keys(status).sort(), [
      "cpu_ok",
      "dir",
      "free_bytes",
      "installed",
      "model_bytes",
      "path",
    ]);
    assert.equal(status.installed, false);
    assert.equal(status.dir, dir);
    assert.equal(status.path, join(dir, MODEL_FILE));
    assert.equal(status.model_bytes, MODEL_BYTES);
    assert.ok(status.free_bytes > 0);
    const fallback = await app.invoke("speech_status", { dir: "  " });
    assert.equal(fallback.dir, join(app.dataDir, "models"));
    const absent = await app.invoke("speech_status", {});
    assert.equal(absent.dir, fallback.dir);
    assert.equal(absent.path, join(app.dataDir, "models", MODEL_FILE));
  });

  test("records the microphone with level events and runs the speech library", async () => {
    assert.deepEqual(await app.invoke("speech_devices"), ["Kavrin Testmikrofon"]);
    await app.listen("speech://level");
    const spoken = speech(work, "Hello, this is a dictation test.");

    // Without the model the recording gets as far as the model check.
    assert.equal(await app.invoke("speech_record_start", { device: null }), null);
    await sleep(pulse.play(spoken) + 400);
    await assert.rejects(
      app.invoke("speech_record_stop", { language: "en", dir: join(work, "none") }),
      (error) => {
        assert.deepEqual(error.value, { kind: "not_installed", message: "" });
        return true;
      },
    );
    const levels = await app.events("speech://level");
    assert.ok(levels.length >= 20, `${levels.length} level events`);
    assert.ok(
      levels.every((event) => typeof event.level === "number" && typeof event.secs === "number"),
    );
    assert.ok(Math.max(...levels.map((event) => event.level)) > 0.1);

    // A file of the model's size that is no model reaches the speech library beside the
    // executable, which refuses it.
    const dir = join(work, "fake-model");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, MODEL_FILE), "");
    truncateSync(join(dir, MODEL_FILE), MODEL_BYTES);
    assert.equal((await app.invoke("speech_status", { dir })).installed, true);
    await app.invoke("speech_record_start", { device: "Kavrin Testmikrofon" });
    await assert.rejects(app.invoke("speech_record_start", {}), (error) => {
      assert.deepEqual(error.value, { kind: "busy", message: "Es läuft schon eine Aufnahme" });
      return true;
    });
    await sleep(pulse.play(spoken) + 400);
    await assert.rejects(app.invoke("speech_record_stop", { language: "en", dir }), (error) => {
      assert.deepEqual(error.value, {
        kind: "engine",
        message: "Modell nicht ladbar: gguf load error (Status 4)",
      });
      return true;
    });

    // Cancel drops a recording; the stop after it finds none.
    await app.invoke("speech_record_start", {});
    assert.equal(await app.invoke("speech_record_cancel"), null);
    await assert.rejects(app.invoke("speech_record_stop", { language: "en" }), (error) => {
      assert.deepEqual(error.value, { kind: "busy", message: "Es läuft keine Aufnahme" });
      return true;
    });

    // Removal deletes the file.
    assert.equal(await app.invoke("speech_model_remove", { dir }), null);
    assert.equal(existsSync(join(dir, MODEL_FILE)), false);
  });
});

describe("the speech model download from the page", () => {
  let app;
  const work = mkdtempSync(join(tmpdir(), "kavrin-model-e2e-"));
  // A small model of the test's own, its size and digest given to the test build.
  const model = randomBytes(3 * 1024 * 1024);
  const host = modelServer(model);

  before(async () => {
    const url = await host.start();
    app = await launch({
      env: {
        KAVRIN_TEST_MODEL_URL: url,
        KAVRIN_TEST_MODEL_BYTES: String(model.length),
        KAVRIN_TEST_MODEL_SHA256: createHash("sha256").update(model).digest("hex"),
      },
    });
  });
  after(async () => {
    await app?.quit();
    await host.stop();
    rmSync(work, { recursive: true, force: true });
  });

  // Starts a download from the page with its channel listened to; resolves its final event.
  async function download(dir, { cancelAfterFirst = false } = {}) {
    const id = randomUUID().replaceAll("-", "");
    const channel = `speech://dl/${id}`;
    await app.listen(channel);
    assert.equal(await app.invoke("speech_model_download", { id, dir }), null);
    if (cancelAfterFirst) {
      // The second progress event comes once part of the body is in the file.
      await app.waitForEvents(channel, 2);
      assert.equal(await app.invoke("speech_model_cancel", { id }), null);
    }
    await app.driver.wait(
      async () => (await app.events(channel)).some((event) => event.phase !== "download"),
      20000,
    );
    const events = await app.events(channel);
    return { events, last: events.at(-1) };
  }

  test("downloads, cancels, resumes, verifies and removes the model", async () => {
    const dir = join(work, "download");
    const total = model.length;
    assert.equal(await app.invoke("speech_model_cancel", { id: "nothing" }), null);
    await assert.rejects(app.invoke("speech_model_download", { id: "a.b", dir }), (error) => {
      assert.equal(error.value, "ungültige Kennung");
      return true;
    });

    // A slow transfer, cancelled after its first progress: the partial file stays.
    host.state.slow = true;
    const cancelled = await download(dir, { cancelAfterFirst: true });
    host.state.slow = false;
    assert.deepEqual(cancelled.last.kind, "cancelled");
    assert.equal(cancelled.last.message, "");
    const kept = cancelled.last.done;
    assert.ok(kept > 0 && kept < total, `kept ${kept}`);
    assert.equal(existsSync(join(dir, `${MODEL_FILE}.part`)), true);

    // The next attempt resumes there, checks the digest and puts the file in place.
    const resumed = await download(dir);
    assert.equal(host.seen.at(-1).range, `bytes=${kept}-`);
    assert.deepEqual(resumed.events[0], { phase: "download", done: kept, total });
    assert.deepEqual(resumed.last, { phase: "done", done: total, total });
    assert.deepEqual(readFileSync(join(dir, MODEL_FILE)), model);
    assert.equal(existsSync(join(dir, `${MODEL_FILE}.part`)), false);
    const status = await app.invoke("speech_status", { dir });
    assert.equal(status.installed, true);
    assert.equal(status.model_bytes, total);

    assert.equal(await app.invoke("speech_model_remove", { dir }), null);
    assert.equal((await app.invoke("speech_status", { dir })).installed, false);
  });
});
