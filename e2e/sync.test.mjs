// The sync end to end: two data folders, each its own device with its own credential store,
// kept in step from the settings' sync panel of the real window, through a shared folder and
// through a cloud drive of the test's own (TLS with a test CA, reached through the host's HTTP
// plugin, after a sign-in through the system browser and the real loopback listener).
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Device } from "./device.mjs";
import { launch } from "./harness.mjs";
import { startFakeGoogle } from "./fake_google.mjs";
import { pageBundle } from "./page_bundle.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { Key } = require("selenium-webdriver");

/** A device with the settings' sync panel. */
class SyncDevice extends Device {
  async openSyncPanel() {
    await this.click(".app-menu-btn");
    await this.click('.main-menu [data-id="settings"]');
    await this.click('[data-settings-tab="sync"]');
    await this.find('[data-setting="sync"]');
  }

  /** Waits until the panel shows a finished run (and no error). */
  async synced() {
    await this.app.driver.wait(async () => {
      const status = await this.text('[data-sync="status"]');
      const error = await this.text('[data-sync="error"]');
      if (error) throw new Error(`sync failed: ${error}`);
      return status?.startsWith("Last synced:") || status?.startsWith("Zuletzt");
    }, 15000);
  }

  /** Runs the sync by its button and waits until that run is done. */
  async syncNow() {
    // The status shows the last run's time before this run starts, so the run is seen by the
    // button it disables.
    await this.app.driver.executeScript(`
      window.__syncRan = false;
      const panel = document.querySelector('[data-setting="sync"]');
      window.__syncWatch?.disconnect();
      window.__syncWatch = new MutationObserver(() => {
        if (panel.querySelector('[data-sync="now"]')?.disabled) window.__syncRan = true;
      });
      window.__syncWatch.observe(panel, { subtree: true, attributes: true, childList: true });`);
    await this.click('[data-sync="now"]');
    await this.app.driver.wait(
      () => this.app.driver.executeScript("return window.__syncRan"),
      10000,
    );
    await this.synced();
  }

  /** Waits until the saved documents satisfy check. */
  saved(check) {
    return super.saved(check, async () => {
      const panel = await this.text('[data-setting="sync"]');
      const record = readFileSync(join(this.dataDir, "sync.json"), "utf8").slice(0, 3000);
      return `; panel: ${panel}; record: ${record}`;
    });
  }
}

const item = (id, title, content) => ({ id, kind: "snippet", title, content, version: 1 });
const tab = (id, title, content, nodeId) => ({
  id,
  title,
  content,
  vars: {},
  anchors: [],
  nodeId,
  open: true,
});
const titles = (state) => state.library.map((i) => i.title).sort();
const filed = (state) =>
  state.tabs
    .filter((t) => t.nodeId !== undefined)
    .map((t) => `${t.title}=${t.content}`)
    .sort();

describe("two devices and a shared folder", () => {
  let work, shared, a, b;
  before(() => {
    work = mkdtempSync(join(tmpdir(), "kavrin-e2e-sync-"));
    shared = join(work, "Shared");
    mkdirSync(shared);
    a = new SyncDevice(work, "a");
    b = new SyncDevice(work, "b");
    a.seed({
      tabs: [tab("tA", "Plan", "written on A", "nA")],
      activeId: "tA",
      library: [item("bA", "Block A", "a")],
      libFolders: [],
      nodes: [
        { id: "P", parentId: null, kind: "project", name: "Project" },
        { id: "nA", parentId: "P", kind: "prompt", name: "", tabId: "tA" },
      ],
    });
    b.seed({
      tabs: [tab("loose", "Loose", "stays on B")],
      activeId: "loose",
      library: [item("bB", "Block B", "b")],
      libFolders: [],
      nodes: [],
    });
  });
  after(async () => {
    for (const device of [a, b]) {
      if (device?.app) await device.app.quit();
      await device?.keyring?.stop();
    }
    rmSync(work, { recursive: true, force: true });
  });

  test("the first device makes the secret, the second enters it, and both hold the union", async () => {
    await a.start();
    await a.openSyncPanel();
    await a.click('[data-sync="secret-create"]');
    const secret = await (await a.find('[data-sync="new-secret"]')).getText();
    assert.match(secret, /^[A-Z2-7]{4}(-[A-Z2-7]{4}){7}$/);
    await a.click('[data-sync="secret-done"]');
    assert.equal(await a.text('[data-sync="new-secret"]'), null, "shown once");
    a.answer(shared);
    await a.click('[data-sync="choose"]');
    await a.synced();
    assert.ok(existsSync(join(shared, "kavrin.kvsync")));
    const envelope = JSON.parse(readFileSync(join(shared, "kavrin.kvsync"), "utf8"));
    assert.deepEqual(Object.keys(envelope), ["format", "v", "salt", "iv", "data"]);
    assert.ok(!readFileSync(join(shared, "kavrin.kvsync"), "utf8").includes("Block A"));

    await b.start();
    await b.openSyncPanel();
    assert.ok(await b.text('[data-setting="sync"] [role="alert"]'), "no secret yet");
    await b.click('[data-sync="secret-enter"]');
    await (await b.find('[data-sync="secret-input"]')).sendKeys(secret.toLowerCase());
    await b.click('[data-sync="secret-save"]');
    b.answer(shared);
    await b.click('[data-sync="choose"]');
    await b.synced();
    assert.equal(await b.text('[data-sync="id"]'), await a.text('[data-sync="id"]'));
    await b.saved(
      (s) => titles(s).join() === "Block A,Block B" && filed(s).join() === "Plan=written on A",
    );
    assert.ok(
      b.state().tabs.some((t) => t.id === "loose"),
      "loose tabs stay",
    );

    await a.syncNow();
    await a.saved((s) => titles(s).join() === "Block A,Block B");
    assert.ok(!a.state().tabs.some((t) => t.id === "loose"), "loose tabs are never synced");
  });

  test("typing in a filed prompt reaches the other device after the quiet time", async () => {
    const before = readFileSync(join(shared, "kavrin.kvsync"), "utf8");
    await a.app.driver.executeScript(
      "document.querySelector('[data-dialog=\"settings\"] .dialog-close, .dialog .close')?.click()",
    );
    await a.app.driver.actions().sendKeys(Key.ESCAPE).perform();
    const editor = await a.find(".cm-content");
    await editor.click();
    await editor.sendKeys(Key.END, " and typed");
    await a.app.driver.wait(
      () => readFileSync(join(shared, "kavrin.kvsync"), "utf8") !== before,
      15000,
    );
    await b.syncNow();
    await b.saved((s) => filed(s).join() === "Plan=written on A and typed");
  });

  test("changes made on both devices while apart all survive syncing at once", async () => {
    await a.close();
    await b.close();
    const stateA = a.state();
    stateA.library.push(item("offA", "Offline A", "1"));
    stateA.tabs.find((t) => t.id === "tA").content = "A's version";
    a.seed(stateA);
    const stateB = b.state();
    stateB.library.push(item("offB", "Offline B", "2"));
    stateB.tabs.find((t) => t.id === "tA").content = "B's version";
    b.seed(stateB);

    // Both start at the same moment, and each syncs at start against the same file.
    await Promise.all([a.start(), b.start()]);
    await Promise.all([a.openSyncPanel(), b.openSyncPanel()]);
    await Promise.all([a.syncNow(), b.syncNow()]);
    await a.syncNow();
    await b.syncNow();
    const want = "Block A,Block B,Offline A,Offline B";
    for (const device of [a, b]) {
      await device.saved((s) => titles(s).join() === want);
      await device.saved((s) => filed(s).length === 2);
      const prompts = filed(device.state());
      assert.ok(prompts.includes("Plan=A's version") || prompts.includes("Plan=B's version"));
      assert.ok(
        prompts.some((p) => /^Plan \(conflict\)=/.test(p)),
        prompts.join(),
      );
    }
    assert.deepEqual(filed(a.state()), filed(b.state()));
  });
});

/** Closes the settings dialog and types at the end of the editor's text. */
async function typeInEditor(device, text) {
  await device.app.driver.actions().sendKeys(Key.ESCAPE).perform();
  const editor = await device.find(".cm-content");
  await editor.click();
  await editor.sendKeys(Key.END, text);
}

/** Makes the secret on the first device; returns it. */
async function createSecret(device) {
  await device.click('[data-sync="secret-create"]');
  const secret = await (await device.find('[data-sync="new-secret"]')).getText();
  await device.click('[data-sync="secret-done"]');
  return secret;
}

async function enterSecret(device, secret) {
  await device.click('[data-sync="secret-enter"]');
  await (await device.find('[data-sync="secret-input"]')).sendKeys(secret);
  await device.click('[data-sync="secret-save"]');
  await device.find('[data-sync="secret-enter"]');
}

describe("two devices and the cloud drive", () => {
  let work, google, c, d;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), "kavrin-e2e-cloud-"));
    // Access tokens that expire within the minute make every run renew its token first.
    google = await startFakeGoogle({ expiresIn: 30 });
    c = new SyncDevice(work, "c", google.env);
    d = new SyncDevice(work, "d", google.env);
    c.seed({
      tabs: [tab("tC", "Notes", "from C", "nC")],
      activeId: "tC",
      library: [item("bC", "Block C", "c")],
      libFolders: [],
      nodes: [
        { id: "PC", parentId: null, kind: "project", name: "Cloud" },
        { id: "nC", parentId: "PC", kind: "prompt", name: "", tabId: "tC" },
      ],
    });
    d.seed({
      tabs: [],
      activeId: "",
      library: [item("bD", "Block D", "d")],
      libFolders: [],
      nodes: [],
    });
  });
  after(async () => {
    for (const device of [c, d]) {
      if (device?.app) await device.app.quit();
      await device?.keyring?.stop();
    }
    await google?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  /** Connects the drive from the panel and agrees in the browser. */
  async function signIn(device) {
    await device.click('[data-sync="drive"], [data-sync="reconnect"]');
    const page = await google.nextSignIn();
    assert.equal(`${page.origin}${page.pathname}`, "https://accounts.google.com/o/oauth2/v2/auth");
    assert.equal(page.searchParams.get("code_challenge_method"), "S256");
    assert.equal(page.searchParams.get("client_id"), "kavrin-test-client.apps.example");
    assert.match(page.searchParams.get("redirect_uri"), /^http:\/\/127\.0\.0\.1:\d+$/);
    const reply = await google.approve(page);
    assert.equal(reply.status, 200);
    assert.match(reply.text, /Signed in\. You can close this window/);
  }

  test("a sign-in through the browser and the loopback listener, then both devices in step", async () => {
    await c.start();
    await c.openSyncPanel();
    const secret = await createSecret(c);
    await signIn(c);
    await c.synced();
    assert.equal(await c.text('[data-sync="account"]'), "Google Drive: tester@example.org");
    const exchange = google.log.find(
      (e) => e.path === "/token" && e.body.includes("authorization_code"),
    );
    assert.equal(exchange.pkce, true, "the token request carried the verifier of the challenge");
    const [file] = [...google.files.values()];
    assert.equal(file.name, "kavrin.kvsync");
    assert.deepEqual(file.parents, ["appDataFolder"]);
    assert.deepEqual(Object.keys(JSON.parse(file.content)), ["format", "v", "salt", "iv", "data"]);

    // The tokens live in the credential store only.
    const record = readFileSync(join(c.dataDir, "sync.json"), "utf8");
    assert.ok(record.includes("tester@example.org"));
    assert.ok(![...google.refreshTokens].some((token) => record.includes(token)));

    await d.start();
    await d.openSyncPanel();
    await enterSecret(d, secret);
    await signIn(d);
    await d.synced();
    await d.saved(
      (s) => titles(s).join() === "Block C,Block D" && filed(s).join() === "Notes=from C",
    );
    assert.equal(await d.text('[data-sync="id"]'), await c.text('[data-sync="id"]'));
    assert.ok(
      google.log.some((e) => e.path === "/token" && e.body.includes("grant_type=refresh_token")),
      "short-lived access tokens were renewed",
    );
  });

  test("a change on one device reaches the other through the drive", async () => {
    await c.syncNow();
    const before = [...google.files.values()][0].content;
    await typeInEditor(c, " and more");
    await c.app.driver.wait(() => [...google.files.values()][0].content !== before, 15000);
    assert.equal(google.files.size, 1, "the file is replaced, not created again");
    await d.syncNow();
    await d.saved((s) => filed(s).join() === "Notes=from C and more");
    await c.saved((s) => titles(s).join() === "Block C,Block D");
  });

  test("stop revokes the sign-in and keeps documents and file", async () => {
    await c.openSyncPanel();
    const revokes = google.log.filter((e) => e.path === "/revoke").length;
    await c.click('[data-sync="stop"]');
    await c.find('[data-sync="choose"]');
    await c.app.driver.wait(
      () => google.log.filter((e) => e.path === "/revoke").length > revokes,
      10000,
    );
    assert.equal(google.files.size, 1);
    assert.equal(
      JSON.parse(readFileSync(join(c.dataDir, "sync.json"), "utf8")).state.google,
      undefined,
    );
  });
});

test("the sync file's checks give the same codes in the application's engine", async () => {
  // The engine decodes base64 natively; every crafted envelope must still fail as it should.
  const script = await pageBundle("__syncFile", {
    "sync/syncFile.ts": ["sealSyncFile", "openSyncFile", "toBase64"],
  });
  const app = await launch();
  try {
    const codes = await app.evalIn(
      "main",
      `${script}
       const { sealSyncFile, openSyncFile, toBase64 } = __syncFile;
       const secret = "ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567";
       const data = { library: [{ id: "a", title: "ü" }], folders: [], nodes: [], docs: [] };
       const sealed = JSON.parse(await sealSyncFile(secret, data));
       const bytes = (n) => toBase64(new Uint8Array(n));
       const cases = {
         blanks: { ...sealed, salt: "    " },
         badChar: { ...sealed, salt: "ab$d" },
         oneChar: { ...sealed, data: "A" },
         longIv: { ...sealed, iv: bytes(16) },
         shortData: { ...sealed, data: bytes(15) },
         newer: { ...sealed, v: 2 },
         fine: sealed,
       };
       const out = {};
       for (const [name, envelope] of Object.entries(cases)) {
         try {
           out[name] = (await openSyncFile(secret, JSON.stringify(envelope))).library[0].title;
         } catch (error) {
           out[name] = error.message;
         }
       }
       try {
         await openSyncFile("another secret", JSON.stringify(sealed));
       } catch (error) {
         out.otherSecret = error.message;
       }
       return out;`,
    );
    assert.deepEqual(codes, {
      blanks: "corrupt",
      badChar: "corrupt",
      oneChar: "corrupt",
      longIv: "corrupt",
      shortData: "corrupt",
      newer: "newer",
      fine: "ü",
      otherSecret: "key",
    });
  } finally {
    await app.quit();
  }
});
