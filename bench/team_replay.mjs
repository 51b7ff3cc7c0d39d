// Replay cost of a team folder: replayTeam of a generated folder (20 members, 10,000 signed
// entries) against verifying the same signatures with WebCrypto alone, and how replay time grows
// from 1,000 to 10,000 entries. Run: node bench/team_replay.mjs (after npm ci in web/).
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";

const web = new URL("../web/", import.meta.url);
const { createServer } = await import(new URL("node_modules/vite/dist/node/index.js", web).href);
const server = await createServer({
  root: fileURLToPath(web),
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false },
});
const { generateIdentity, publicIdentity, signRecord } =
  await server.ssrLoadModule("/team/crypto.ts");
const { fromB64u, utf8 } = await server.ssrLoadModule("/team/encoding.ts");
const { fileHash, logPath, recordText, writeGenesis } =
  await server.ssrLoadModule("/team/records.ts");
const { memoryFolder } = await server.ssrLoadModule("/team/memory_folder.ts");
const { replayTeam } = await server.ssrLoadModule("/team/replay.ts");

const MEMBERS = 20;

async function generate(total) {
  const people = await Promise.all(Array.from({ length: MEMBERS }, () => generateIdentity()));
  const founder = people[0];
  const folder = memoryFolder();
  await writeGenesis(folder, founder, "Bench", "bench-team", "Founder");
  const counts = new Map();
  const prevs = new Map();
  let written = 0;
  const write = async (me, kind, data) => {
    const seq = (counts.get(me.id) ?? 0) + 1;
    const body = {
      seq,
      prev: prevs.get(me.id) ?? null,
      deps: Object.fromEntries(counts),
      kind,
      data,
      at: Date.now(),
    };
    const text = recordText(await signRecord(me, body));
    folder.files.set(logPath(me.id, seq), text);
    counts.set(me.id, seq);
    prevs.set(me.id, await fileHash(text));
    written++;
  };
  for (const [i, m] of people.slice(1).entries()) {
    await write(founder, "member-add", {
      identity: publicIdentity(m),
      name: `Member ${i + 1}`,
    });
  }
  await write(founder, "area-create", { area: { id: "area", name: "Area" } });
  await write(founder, "group-set", {
    id: "all",
    name: "All",
    memberIds: people.map((p) => p.id),
  });
  await write(founder, "grant-set", {
    areaId: "area",
    subject: { kind: "group", id: "all" },
    right: "edit",
  });
  const sealed = { gen: 1, iv: "AAAAAAAAAAAAAAAA", data: "x".repeat(200) };
  for (let i = 0; written < total; i++) {
    await write(people[i % MEMBERS], "content", {
      areaId: "area",
      itemId: `item-${i % 500}`,
      sealed,
    });
  }
  return { folder, people };
}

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
