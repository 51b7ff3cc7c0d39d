// Dictation's peers for end-to-end tests and benchmarks: a private PulseAudio server whose
// microphone "Kavrin Testmikrofon" is a pipe fed with espeak-ng speech, and a model host.
import { execFileSync, spawn } from "node:child_process";
import {
  closeSync,
  constants,
  existsSync,
  mkdirSync,
  openSync,
  readFileSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const MODEL_FILE = "cohere-transcribe-03-2026-Q4_K_M.gguf";
export const RATE = 22050; // espeak-ng's own rate

/** A private PulseAudio daemon: the pipe microphone "Kavrin Testmikrofon" and a null output. */
export async function privateServer(folder) {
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

  // The microphone: 20 ms of queued speech or of silence, every 20 ms. Without blocking: while
  // nothing records, the server leaves the pipe full (about 1.5 s of silence, heard first when
  // a recording starts), and a blocking write would stop the whole test process; speech that
  // does not fit stays queued.
  const pipe = openSync(fifo, constants.O_WRONLY | constants.O_NONBLOCK);
  let queue = [];
  const chunk = Buffer.alloc((RATE / 50) * 2);
  const feeder = setInterval(() => {
    chunk.fill(0);
    const take = queue.slice(0, chunk.length / 2);
    take.forEach((sample, i) => chunk.writeInt16LE(sample, 2 * i));
    try {
      writeSync(pipe, chunk);
      queue.splice(0, take.length);
    } catch {
      // The pipe is full (nothing records) or the source is gone.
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

export function speech(folder, text) {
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
export function modelServer(model) {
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
