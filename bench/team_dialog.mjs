#!/usr/bin/env node
// The team dialog on a large team folder, in the running application (its web view's WebCrypto
// and the host's folder commands): 20 members and 10,000 signed entries on disk.
//   1. opening the dialog right after the first start, until the overview shows;
//   2. the same after a restart, when the signatures verified before need no second check;
//   3. a team action on it: sharing a block, until the team's list shows it;
// against verifying the folder's 10,000 signatures with the same WebCrypto in the same page.
// Run: xvfb-run -a node bench/team_dialog.mjs   (needs web/node_modules; KAVRIN_BINARY, default
// build/test/kavrin)
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
process.env.KAVRIN_BINARY ??= resolve(here, "..", "build/test/kavrin");
process.env.NODE_PATH ??= resolve(here, "..", "web/node_modules");
const e2e = (name) => import(pathToFileURL(join(here, "..", "e2e", name)).href);
const { Device } = await e2e("device.mjs");
const { pageBundle } = await e2e("page_bundle.mjs");

const web = new URL("../web/", import.meta.url);
const { createServer } = await import(new URL("node_modules/vite/dist/node/index.js", web).href);
const server = await createServer({
  root: fileURLToPath(web),
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false },
});
const load = (path) => server.ssrLoadModule(path);
const { generateIdentity } = await load("/team/crypto.ts");
const { generateTeamFolder } = await import(pathToFileURL(join(here, "team_folder.mjs")).href);

const MEMBERS = 20;
const ENTRIES = Number(process.env.ENTRIES ?? 10_000);
const ITEMS = 500;

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const work = mkdtempSync(join(tmpdir(), "kavrin-bench-team-"));
const device = new Device(work, "device");
try {
  const founder = await generateIdentity();
  const { folder, people } = await generateTeamFolder(load, {
    founder,
    members: MEMBERS,
    entries: ENTRIES,
    items: ITEMS,
    keys: true,
  });
  const root = join(work, "Team");
  for (const [path, text] of folder.files) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  device.seed({
    tabs: [],
    activeId: "",
    library: [
      { id: "bench-shared-01", kind: "snippet", title: "Shared now", content: "new", version: 1 },
    ],
    libFolders: [],
    nodes: [],
  });
  // The folder as if picked in a dialog before, and a configuration of an older version, whose
  // clear keys the first start moves into the keychain.
  writeFileSync(
    join(device.dataDir, ".persisted-scope"),
    JSON.stringify({ grants: [{ path: realpathSync(root), folder: true }] }),
  );
  writeFileSync(
    join(device.dataDir, "team.json"),
    JSON.stringify({ state: { root, identity: founder, myName: "Founder", creator: founder.id } }),
  );

  const openDialog = async () => {
    await device.start();
    const start = Date.now();
    await device.click(".app-menu-btn");
    await device.click('.main-menu [data-id="team"]');
    await device.app.driver
      .wait(() => device.text('[data-dialog="team"] [data-team="overview"]'), 120000)
      .catch(async (error) => {
        error.message += `; the dialog shows: ${await device.text('[data-dialog="team"]')}`;
        throw error;
      });
    await device.app.driver.wait(
      async () => !(await device.text('[data-dialog="team"] [data-team="refresh"][disabled]')),
      60000,
    );
    return Date.now() - start;
  };
  const first = await openDialog();
  await device.close();
  const again = [];
  for (let i = 0; i < 3; i++) {
    again.push(await openDialog());
    if (i < 2) await device.close();
  }

  await device.click('[data-dialog="team"] [data-team="tab-blocks"]');
  await device.find('[data-dialog="team"] [data-team="block-pick"]');
  const shareStart = Date.now();
  await (await device.find('[data-team="block-pick"] option[value="bench-shared-01"]')).click();
  await device.click('[data-dialog="team"] [data-team="block-put"]');
  await device.find('[data-dialog="team"] [data-team="block"][data-title="Shared now"]');
  const share = Date.now() - shareStart;

  // The baseline: the folder's signatures verified with the page's WebCrypto alone.
  const script = await pageBundle("__teamBench", { "team/encoding.ts": ["fromB64u", "utf8"] });
  const records = [...folder.files]
    .filter(([path]) => path.startsWith("log/"))
    .map(([, text]) => text);
  const verify = await device.app.driver.executeAsyncScript(
    `${script}
     const [records, people, done] = arguments;
     const { fromB64u, utf8 } = __teamBench;
     (async () => {
       const keys = new Map();
       for (const p of people) {
         keys.set(p.id, await crypto.subtle.importKey("raw", fromB64u(p.sign),
           { name: "ECDSA", namedCurve: "P-256" }, false, ["verify"]));
       }
       const parsed = records.map((text) => JSON.parse(text));
       const start = performance.now();
       const ok = await Promise.all(parsed.map((r) => crypto.subtle.verify(
         { name: "ECDSA", hash: "SHA-256" }, keys.get(r.author), fromB64u(r.sig),
         utf8(r.author + "|" + r.payload))));
       done({ ms: performance.now() - start, ok: ok.every(Boolean), count: ok.length });
     })();`,
    records,
    people.map((p) => ({ id: p.id, sign: p.sign })),
  );
  if (!verify.ok) throw new Error("a signature did not verify");

  console.log(`engine: team folder of ${MEMBERS} members and ${verify.count} entries on disk`);
  console.log(
    `WebCrypto verify of its ${verify.count} signatures in the page: ${verify.ms.toFixed(0)} ms`,
  );
  console.log(
    `open the team dialog after the first start: ${first} ms; ratio to verify alone ${(first / verify.ms).toFixed(2)} (aim: 1.5)`,
  );
  console.log(
    `open it again after a restart (median of ${again.length}): ${median(again)} ms (aim: 1,000 ms)`,
  );
  console.log(`share a block on it: ${share} ms`);
  await device.app.quit();
} finally {
  await device.keyring?.stop();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
