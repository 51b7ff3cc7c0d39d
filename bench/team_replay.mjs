// Replay cost of a team folder: replayTeam of a generated folder (20 members, 10,000 signed
// entries) against verifying the same signatures with WebCrypto alone, and how replay time grows
// from 1,000 to 10,000 entries. Run: node bench/team_replay.mjs (after npm ci in web/).
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { generateTeamFolder } from "./team_folder.mjs";

const web = new URL("../web/", import.meta.url);
const { createServer } = await import(new URL("node_modules/vite/dist/node/index.js", web).href);
const server = await createServer({
  root: fileURLToPath(web),
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false },
});
const { fromB64u, utf8 } = await server.ssrLoadModule("/team/encoding.ts");
const { replayTeam } = await server.ssrLoadModule("/team/replay.ts");

const MEMBERS = 20;

const generate = (total) =>
  generateTeamFolder((path) => server.ssrLoadModule(path), { members: MEMBERS, entries: total });

async function timeBest(runs, fn) {
  let best = Infinity;
  let result;
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    result = await fn();
    best = Math.min(best, performance.now() - start);
  }
  return { ms: best, result };
}

async function verifyAlone(folder, people) {
  const keys = new Map();
  for (const p of people) {
    keys.set(
      p.id,
      await crypto.subtle.importKey(
        "raw",
        fromB64u(p.sign),
        { name: "ECDSA", namedCurve: "P-256" },
        false,
        ["verify"],
      ),
    );
  }
  const records = [...folder.files]
    .filter(([path]) => path.startsWith("log/"))
    .map(([, text]) => JSON.parse(text));
  const one = (r) =>
    crypto.subtle.verify(
      { name: "ECDSA", hash: "SHA-256" },
      keys.get(r.author),
      fromB64u(r.sig),
      utf8(`${r.author}|${r.payload}`),
    );
  const parallel = await timeBest(3, () => Promise.all(records.map(one)));
  const sequential = await timeBest(1, async () => {
    for (const r of records) await one(r);
  });
  if (!parallel.result.every(Boolean)) throw new Error("a signature did not verify");
  return {
    count: records.length,
    parallel: parallel.ms,
    sequential: sequential.ms,
  };
}

const small = await generate(1_000);
const large = await generate(10_000);
const replaySmall = await timeBest(3, () => replayTeam(small.folder));
const replayLarge = await timeBest(3, () => replayTeam(large.folder));
if (replayLarge.result.events.length !== 10_000 || replayLarge.result.rejected.length !== 0) {
  throw new Error("the generated folder did not replay cleanly");
}
const verify = await verifyAlone(large.folder, large.people);

const f = (ms) => `${ms.toFixed(0)} ms`;
console.log(`replayTeam, ${MEMBERS} members, 10,000 entries: ${f(replayLarge.ms)}`);
console.log(
  `WebCrypto verify of the same ${verify.count} signatures: ${f(verify.parallel)} at once, ${f(verify.sequential)} one by one`,
);
console.log(
  `ratio replay / verify alone: ${(replayLarge.ms / verify.parallel).toFixed(2)} (one by one: ${(replayLarge.ms / verify.sequential).toFixed(2)})`,
);
console.log(
  `replayTeam, 1,000 entries: ${f(replaySmall.ms)}; growth 1,000 -> 10,000: ${(replayLarge.ms / replaySmall.ms).toFixed(1)}x (linear: 10x)`,
);
await server.close();
