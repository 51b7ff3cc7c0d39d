// Updates in the real application against a local HTTPS update site signed with a key made for
// this run: an older version is not offered, a newer one with a bad signature is refused and
// nothing is replaced, an automatic check puts the dot on the menu, and a newer one with a good
// signature is installed over the executable and the application starts again.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { editorShown, launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-update-e2e-"));
const site = join(work, "site");
const binary = join(work, "bin", "kavrin");
const marker = "\nkavrin-e2e-update-1.6.0\n";
let server;
let origin;
let publicKey;

function sh(command, cwd) {
  execFileSync("sh", ["-c", command], { cwd, stdio: ["ignore", "ignore", "inherit"] });
}

/** A test certificate authority and a server certificate for 127.0.0.1. */
function certificates(dir) {
  mkdirSync(dir);
  writeFileSync(join(dir, "server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  sh(
    "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 " +
      "-subj '/CN=Kavrin Test CA' -keyout ca.key -out ca.pem " +
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null && " +
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=127.0.0.1' " +
      "-keyout server.key -out server.csr 2>/dev/null && " +
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 " +
      "-extfile server.ext -out server.pem 2>/dev/null",
    dir,
  );
}

function keyPair(dir) {
  mkdirSync(dir);
  sh("minisign -G -W -p key.pub -s key.sec >/dev/null", dir);
  return dir;
}

function sign(keys, file) {
  sh(
    `minisign -S -s '${join(keys, "key.sec")}' -t 'kavrin test' -m '${file}' >/dev/null </dev/null`,
  );
  return readFileSync(`${file}.minisig`, "utf8");
}

/** Publishes a manifest of version for the package, with the signature text given. */
function publish(version, name, content, signature) {
  writeFileSync(join(site, name), content);
  const manifest = {
    version,
    notes: "Schneller",
    pub_date: "2026-12-01T10:00:00Z",
    platforms: {
      "linux-x86_64": {
        url: `${origin}/${name}`,
        signature: Buffer.from(signature).toString("base64"),
      },
    },
  };
  writeFileSync(join(site, "kv", "latest.json"), JSON.stringify(manifest));
}

before(async () => {
  mkdirSync(join(site, "kv"), { recursive: true });
  certificates(join(work, "pki"));
  const keys = keyPair(join(work, "keys"));
  publicKey = Buffer.from(readFileSync(join(keys, "key.pub"))).toString("base64");
  const script = new URL("../tests/plugins/https_server.py", import.meta.url).pathname;
  server = spawn(
    "python3",
    [script, join(work, "pki/server.pem"), join(work, "pki/server.key"), site],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  const port = await new Promise((resolve, reject) => {
    server.stdout.once("data", (data) => resolve(Number(String(data).trim())));
    server.once("exit", () => reject(new Error("the update site did not start")));
  });
  origin = `https://127.0.0.1:${port}`;
  // The application runs from a copy, which the install replaces.
  mkdirSync(join(work, "bin"));
  copyFileSync(process.env.KAVRIN_BINARY, binary);
  execFileSync("chmod", ["755", binary]);
});

after(() => {
  server?.kill();
  rmSync(work, { recursive: true, force: true });
});

function start() {
  return launch({
    env: {
      KAVRIN_E2E_BINARY: binary,
      KAVRIN_TEST_CA_BUNDLE: join(work, "pki/ca.pem"),
      KAVRIN_TEST_UPDATE_ENDPOINT: `${origin}/kv/latest.json`,
      KAVRIN_TEST_UPDATE_PUBKEY: publicKey,
    },
  });
}

async function ready(app) {
  await editorShown(app);
}

const click = async (app, css) => (await app.driver.findElement(By.css(css))).click();

async function openAbout(app) {
  await click(app, ".app-menu-btn");
  await click(app, '.main-menu [data-id="about"]');
  await app.driver.wait(
    () =>
      app.driver.executeScript(
        "return document.querySelector('[data-about=\"version\"]')?.textContent === 'Version 1.5.0'",
      ),
    5000,
  );
}

/** The about box's update row: its result text and which buttons it offers. */
function updateRow(app) {
  return app.driver.executeScript(`
    const row = document.querySelector('[data-about="update"]');
    return {
      result: row?.querySelector('[data-about="result"]')?.textContent ?? null,
      install: !!row?.querySelector('[data-about="install"]'),
      download: !!row?.querySelector('[data-about="download"]'),
      checking: row?.querySelector('[data-about="check"]')?.disabled ?? null,
    };`);
}

async function until(app, expected, timeout = 20000) {
  let seen;
  try {
    await app.driver.wait(async () => {
      seen = await updateRow(app);
      return Object.entries(expected).every(([k, v]) => seen[k] === v);
    }, timeout);
  } catch {
    assert.deepEqual(seen, { ...seen, ...expected });
  }
}

test("an older version is not offered; a bad signature is refused and replaces nothing", async () => {
  const original = readFileSync(binary);
  writeFileSync(join(work, "package"), Buffer.concat([original, Buffer.from(marker)]));
  publish("1.4.0", "kavrin-1.4.0", "old", sign(join(work, "keys"), join(work, "package")));
  const app = await start();
  try {
    await ready(app);
    await openAbout(app);
    await click(app, '[data-about="check"]');
    await until(app, { result: "You have the latest version.", install: false, checking: false });

    // Signed by another key.
    const other = keyPair(join(work, "other"));
    const package_ = join(work, "package");
    publish("1.6.0", "kavrin-1.6.0", readFileSync(package_), sign(other, package_));
    await click(app, '[data-about="check"]');
    await until(app, { result: "Version 1.6.0 is available.", install: true });
    await click(app, '[data-about="install"]');
    await until(app, { result: "The installation failed.", download: true, checking: false });
    assert.ok(readFileSync(binary).equals(original), "the executable was replaced");
  } finally {
    await app.quit();
  }
});

test("an automatic check shows the dot, and the install replaces the executable and restarts", async () => {
  const package_ = join(work, "package");
  publish("1.6.0", "kavrin-1.6.0", readFileSync(package_), sign(join(work, "keys"), package_));
  const app = await start();
  try {
    await ready(app);
    // Switching automatic checks on checks at once.
    await click(app, ".app-menu-btn");
    await click(app, '.main-menu [data-id="settings"]');
    await click(app, '[data-settings-tab="general"]');
    await click(app, '[data-setting="autoUpdate"] input');
    await app.driver.wait(
      () => app.driver.executeScript("return !!document.querySelector('[data-menu=\"dot\"]')"),
      20000,
    );
    await click(app, '[data-dialog="settings"] [aria-label="Close"]');
    await click(app, ".app-menu-btn");
    const entry = await app.driver.findElement(By.css('.main-menu [data-id="update"]'));
    assert.equal(await entry.getText(), "Update available: 1.6.0");
    await entry.click();

    // The about box looks the known update up by itself.
    await until(app, { result: "Version 1.6.0 is available.", install: true });
    const pid = app.pid();
    await click(app, '[data-about="install"]');
    // The executable is replaced and the same process runs it again.
    await app.driver.wait(
      () => readFileSync(binary).subarray(-marker.length).toString() === marker,
      30000,
    );
    await new Promise((resolve, reject) => {
      const deadline = Date.now() + 15000;
      const poll = () => {
        let target = "";
        try {
          target = readlinkSync(`/proc/${pid}/exe`);
        } catch {
          return reject(new Error("the application ended instead of starting again"));
        }
        if (target === binary) return resolve();
        if (Date.now() > deadline) return reject(new Error(`still running ${target}`));
        setTimeout(poll, 100);
      };
      poll();
    });
  } finally {
    await app.quit();
  }
});
