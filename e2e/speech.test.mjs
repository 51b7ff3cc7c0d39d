// Dictation's host commands end to end, from the main page of the running application: a private
// PulseAudio server of the test's own whose microphone is a pipe fed with espeak-ng speech.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  truncateSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createHash, randomBytes, randomUUID } from "node:crypto";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";
import { launch } from "./harness.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const RATE = 22050; // espeak-ng's own rate
const MODEL_FILE = "cohere-transcribe-03-2026-Q4_K_M.gguf";
const MODEL_BYTES = 1558162944;

/** A private PulseAudio daemon: the pipe microphone "Kavrin Testmikrofon" and a null output. */
async function privateServer(folder) {
  mkdirSync(join(folder, "home"), { recursive: true });
  mkdirSync(join(folder, "runtime"), { recursive: true });
  const socket = join(folder, "native");
  const fifo = join(folder, "mic.fifo");
  writeFileSync(
    join(folder, "default.pa"),
    [
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      "load-module module-null-sink sink_name=speakers",
      `load-module module-pipe-source source_name=kavrin_mic format=s16le rate=${RATE} channels=1 file=${fifo} source_properties="device.description='Kavrin Testmikrofon'"`,
      "set-default-source kavrin_mic",
      "",
    ].join("\n"),
  );
  const env = {
    HOME: join(folder, "home"),
    XDG_RUNTIME_DIR: join(folder, "runtime"),
    PATH: process.env.PATH,
  };
  const daemon = spawn(
    "pulseaudio",
    [
      "-n",
      "-F",
      join(folder, "default.pa"),
      "--daemonize=no",
      "--exit-idle-time=-1",
      "--disable-shm=yes",
      "--use-pid-file=no",
      `--log-target=file:${join(folder, "pulse.log")}`,
    ],
    { env, stdio: "ignore" },
  );
  const server = `unix:${socket}`;
  for (let i = 0; i < 100 && !(existsSync(socket) && existsSync(fifo)); i++) await sleep(50);

  // The microphone: 20 ms of queued speech or of silence, every 20 ms.
  const pipe = openSync(fifo, "w");
  let queue = [];
  const chunk = Buffer.alloc((RATE / 50) * 2);
  const feeder = setInterval(() => {
    chunk.fill(0);
    const take = queue.splice(0, chunk.length / 2);
    take.forEach((sample, i) => chunk.writeInt16LE(sample, 2 * i));
    try {
      writeSync(pipe, chunk);
    } catch {
      // The source is gone.
    }
  }, 20);
  return {
    server,
    /** Queues samples; resolves how long they take to play, in ms. */
    play(samples) {
      queue = queue.concat(samples);
      return Math.ceil((queue.length * 1000) / RATE);
    },
    stop() {
      clearInterval(feeder);
      closeSync(pipe);
      daemon.kill("SIGTERM");
    },
  };
}

function speech(folder, text) {
  const wav = join(folder, "speech.wav");
  execFileSync("espeak-ng", ["-w", wav, text]);
  const bytes = readFileSync(wav).subarray(44);
  const samples = new Array(Math.round(RATE * 0.3)).fill(0); // 300 ms of silence first
  for (let i = 0; i + 1 < bytes.length; i += 2) samples.push(bytes.readInt16LE(i));
  return samples;
}

/**
 * The model host: serves a small model of the test's own with ranges, slowly when asked to
 * (a pause after each piece while `slow` is set).
 */
function modelServer(model) {
  const seen = [];
  const state = { slow: false };
  const server = createServer(async (request, response) => {
    seen.push({ url: request.url, range: request.headers.range });
    const from = Number(/^bytes=(\d+)-$/.exec(request.headers.range ?? "")?.[1] ?? 0);
    if (from >= model.length) return response.writeHead(416).end();
    response.writeHead(from ? 206 : 200, { "content-length": model.length - from });
    for (let at = from; at < model.length; at += 16384) {
      if (!response.write(model.subarray(at, Math.min(at + 16384, model.length)))) {
        await new Promise((resolve) => response.once("drain", resolve));
      }
      if (state.slow) await sleep(50);
      if (response.destroyed) return;
    }
    response.end();
  });
  return {
    state,
    seen,
    async start() {
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
      return `http://127.0.0.1:${server.address().port}/model.gguf`;
    },
    stop() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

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
