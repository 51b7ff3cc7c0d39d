#!/usr/bin/env node
// Benchmark: the speech model download in the running application against curl fetching the
// same file from the same server on 127.0.0.1, runs alternating (one untimed warm-up of each
// first). The file has the model's real size (1,558,162,944 bytes) unless SIZE says otherwise;
// the test build is given its size and digest. Measured per run:
//   - curl: its own -w %{time_total}, writing to a file;
//   - the application: in the page, from sending speech_model_download to the progress event
//     that reports the whole file (the transfer), and to the "done" event (after reading the
//     file back for its SHA-256 and renaming it).
// Prints the medians and the ratio of the transfers (aim: <= 1.5), and the total beside it.
// Run: scripts/build.sh test && xvfb-run -a node bench/model_download.mjs
//   KAVRIN_BINARY (default build/test/kavrin), RUNS (default 3), SIZE (bytes).
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { createHash, randomFillSync } from "node:crypto";
import { createReadStream, mkdtempSync, openSync, closeSync, rmSync, writeSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.env.KAVRIN_BINARY ??= resolve(join(root, "build", "test", "kavrin"));
const { launch } = await import("../e2e/harness.mjs");
const RUNS = Number(process.env.RUNS ?? 3);
const SIZE = Number(process.env.SIZE ?? 1558162944);

const work = mkdtempSync(join(tmpdir(), "kavrin-download-bench-"));
const file = join(work, "model.gguf");

// The file: a random block of 64 MiB repeated, and its digest.
const block = randomFillSync(Buffer.alloc(64 * 1024 * 1024));
const hash = createHash("sha256");
const out = openSync(file, "w");
for (let at = 0; at < SIZE; at += block.length) {
  const piece = block.subarray(0, Math.min(block.length, SIZE - at));
  writeSync(out, piece);
  hash.update(piece);
}
closeSync(out);
const digest = hash.digest("hex");

const server = createServer((request, response) => {
  const from = Number(/^bytes=(\d+)-$/.exec(request.headers.range ?? "")?.[1] ?? 0);
  response.writeHead(from ? 206 : 200, { "content-length": SIZE - from });
  createReadStream(file, { start: from, highWaterMark: 1024 * 1024 }).pipe(response);
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${server.address().port}/model.gguf`;

const app = await launch({
  env: {
    KAVRIN_TEST_MODEL_URL: url,
    KAVRIN_TEST_MODEL_BYTES: String(SIZE),
    KAVRIN_TEST_MODEL_SHA256: digest,
  },
});

// Sends the download from the page and times its events there. The script takes the channel
// itself and wraps the page's plain event handler (the harness's recording listener is not
// installed in this run).
const TIMED = `
const [id, dir, total, done] = arguments;
const channel = "speech://dl/" + id;
const previous = window.__kavrinEvent;
let transfer = null;
let started = 0;
window.__kavrinEvent = (name, payload) => {
  if (previous) previous(name, payload);
  if (name !== channel) return;
  const now = performance.now();
  if (payload.phase === "download" && payload.done === total && transfer === null) transfer = now - started;
  if (payload.phase !== "download") {
    window.__kavrinEvent = previous;
    done({ transfer, total: now - started, last: payload });
  }
};
const host = window.webkit.messageHandlers.kavrin;
host
  .postMessage({ cmd: "plugin:event|listen", args: { event: channel, handler: 990000 } })
  .then(() => {
    started = performance.now();
    return host.postMessage({ cmd: "speech_model_download", args: { id, dir } });
  })
  .catch((error) => done({ error: String(error) }));`;

async function applicationRun(n) {
  const id = `bench${n}`;
  const dir = join(work, `app-${n}`);
  await app.driver.manage().setTimeouts({ script: 600000 });
  const result = await app.driver.executeAsyncScript(TIMED, id, dir, SIZE);
  rmSync(dir, { recursive: true, force: true });
  if (result.error || result.last.phase !== "done") throw new Error(JSON.stringify(result));
  return { transfer: result.transfer / 1000, total: result.total / 1000 };
}

// Asynchronous: the server runs in this process.
async function curlRun() {
  const target = join(work, "curl.out");
  const { stdout } = await promisify(execFile)("curl", [
    "-s",
    "-o",
    target,
    "-w",
    "%{time_total}",
    url,
  ]);
  const seconds = Number(stdout);
  rmSync(target, { force: true });
  return seconds;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  await curlRun();
  await applicationRun(0);
  const curl = [];
  const transfer = [];
  const total = [];
  for (let n = 1; n <= RUNS; n++) {
    curl.push(await curlRun());
    const run = await applicationRun(n);
    transfer.push(run.transfer);
    total.push(run.total);
    console.log(
      `run ${n}: curl ${curl.at(-1).toFixed(3)} s, application transfer ${run.transfer.toFixed(3)} s, with digest and rename ${run.total.toFixed(3)} s`,
    );
  }
  const [c, t, a] = [median(curl), median(transfer), median(total)];
  console.log(`download of ${SIZE} bytes from 127.0.0.1, ${RUNS} runs, medians:`);
  console.log(`  curl (-w %{time_total}):            ${c.toFixed(3)} s`);
  console.log(
    `  application, transfer:              ${t.toFixed(3)} s   ratio ${(t / c).toFixed(2)}`,
  );
  console.log(
    `  application, with digest and rename: ${a.toFixed(3)} s   ratio ${(a / c).toFixed(2)}`,
  );
} finally {
  await app.quit();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
