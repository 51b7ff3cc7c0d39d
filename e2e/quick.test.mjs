// Quick access in the real application under a window manager: the global shortcut from a
// synthetic key press, a shortcut another program holds, the paste into the window that was in
// front (a receiver window of the test's own logs the keys it gets and the text it pastes), and
// the tray's menu.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { launch, HostError } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, until } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-quick-e2e-"));
const tool = join(work, "x11-quick");
let windowManager;

before(() => {
  execFileSync("cc", [
    "-O1",
    "-o",
    tool,
    new URL("./x11-quick.c", import.meta.url).pathname,
    "-lX11",
    "-lXtst",
  ]);
  windowManager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  execFileSync(tool, ["wm"]);
});
after(() => {
  windowManager?.kill();
  rmSync(work, { recursive: true, force: true });
});

const x11 = (...args) => execFileSync(tool, args, { encoding: "utf8" }).trim();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A window of the test's own that logs the keys it receives, one line each. */
async function receiver(title) {
  const child = spawn(tool, ["receiver", title], { stdio: ["ignore", "pipe", "inherit"] });
  const lines = [];
  let buffered = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    buffered += chunk;
    const parts = buffered.split("\n");
    buffered = parts.pop();
    lines.push(...parts);
  });
  for (let i = 0; i < 200 && !lines.includes(lines.find((l) => l.startsWith("ready"))); i++)
    await sleep(25);
  return {
    title,
    keys: () => lines.filter((line) => !line.startsWith("ready")),
    clear: () => lines.splice(0, lines.length),
    stop: () => child.kill(),
  };
}

/** A data folder whose saved documents hold a block with a variable and one without. */
function seededData(name) {
  const dir = join(work, name);
  mkdirSync(dir, { recursive: true });
  const block = (id, title, content) => ({ id, title, content });
  writeFileSync(
    join(dir, "state.json"),
    JSON.stringify(
      {
        state: {
          tabs: [],
          library: [
            block("6b0f2c1e-0000-4000-8000-000000000001", "Greeting", "Hello {{name}}, welcome!"),
            block("6b0f2c1e-0000-4000-8000-000000000002", "Signature", "Kind regards"),
          ],
        },
      },
      null,
      2,
    ),
  );
  return dir;
}

async function quickVisible(app) {
  return (await app.invoke("test:window_info", { window: "quick" })).visible;
}

async function settles(read, expected, timeout = 10000) {
  const end = Date.now() + timeout;
  let seen;
  while (Date.now() < end) {
    seen = await read();
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    await sleep(30);
  }
  assert.deepEqual(seen, expected);
}

/** Waits until the main view has configured quick access; resolves the stored settings. */
async function configured(app) {
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('.app, .loading')"),
    15000,
  );
  // The start configures quick access at once; a repeated configure is harmless.
  await sleep(300);
}

const labels = { open: "Open Kavrin", quick: "Quick access", quit: "Quit" };

test("the shortcut toggles the quick window, and a shortcut another program holds is refused", async () => {
  const holder = spawn(tool, ["grab", "ctrl+alt+shift+p"], { stdio: ["pipe", "pipe", "inherit"] });
  await new Promise((resolve) => holder.stdout.once("data", resolve));
  const app = await launch({ dataDir: seededData("toggle") });
  try {
    await configured(app);
    // The default is taken: the next default is adopted and saved.
    await settles(
      () =>
        app.driver.executeScript("return JSON.parse(localStorage.getItem('kv.quick'))?.shortcut"),
      "Ctrl+Alt+Shift+K",
    );
    x11("keys", "ctrl+alt+shift+k");
    await settles(() => quickVisible(app), true);
    await settles(
      () => app.evalIn("quick", "return document.activeElement?.className"),
      "quick-search",
    );
    x11("keys", "ctrl+alt+shift+k");
    await settles(() => quickVisible(app), false);

    // Taken by the other program: refused, and no shortcut at all stays registered.
    await assert.rejects(
      app.invoke("quick_configure", {
        shortcut: "Ctrl+Alt+Shift+P",
        background: false,
        autopaste: false,
        labels,
      }),
      (error) => error instanceof HostError && error.value === "taken",
    );
    x11("keys", "ctrl+alt+shift+k");
    await sleep(400);
    assert.equal(await quickVisible(app), false);
    await assert.rejects(
      app.invoke("quick_configure", {
        shortcut: "Ctrl+Nope",
        background: false,
        autopaste: false,
        labels,
      }),
      (error) => error instanceof HostError && error.value === "invalid",
    );
    // Once released by the other program, it is ours.
    holder.stdin.end();
    await new Promise((resolve) => holder.once("exit", resolve));
    assert.deepEqual(
      await app.invoke("quick_configure", {
        shortcut: "Ctrl+Alt+Shift+P",
        background: false,
        autopaste: false,
        labels,
      }),
      { active: true },
    );
    x11("keys", "ctrl+alt+shift+p");
    await settles(() => quickVisible(app), true);
  } finally {
    holder.kill();
    await app.quit();
  }
});

/** Opens the settings dialog on its quick-access tab, as the user does. */
async function quickSettings(app) {
  const click = async (selector) =>
    (await app.driver.wait(until.elementLocated(By.css(selector)), 10000)).click();
  await click(".app-menu-btn");
  await click('[data-id="settings"]');
  await click('[data-settings-tab="quick"]');
  const status = () =>
    app.driver.executeScript(
      "return document.querySelector('[data-quick-set=status]')?.textContent ?? null",
    );
  return { click, status };
}

test("a new shortcut and automatic pasting set in the settings; shortcut, search, fill in a variable, and the text is pasted into the window that was in front", async () => {
  const front = await receiver("Receiver A");
  const other = await receiver("Receiver B");
  const app = await launch({ dataDir: seededData("paste") });
  try {
    await configured(app);
    const settings = await quickSettings(app);
    await settles(settings.status, "Active: Ctrl+Alt+Shift+P");
    await settings.click('[data-quick-set="change"]');
    // A real key press in the main window, so the page sees the key's position.
    x11("keys", "ctrl+alt+z");
    await settles(settings.status, "Active: Ctrl+Alt+Z");
    await settles(
      () =>
        app.driver.executeScript(
          "return document.querySelector('[data-quick-set=autopaste]').disabled",
        ),
      false,
    );
    await settings.click('[data-quick-set="autopaste"]');
    await settles(
      () =>
        app.driver.executeScript("return JSON.parse(localStorage.getItem('kv.quick')).autopaste"),
      true,
    );

    x11("activate", "Receiver A");
    x11("keys", "ctrl+alt+z");
    await settles(() => quickVisible(app), true);
    // The shortcut's own modifiers reached the window in front before the grab took the key.
    front.clear();
    await settles(
      () => app.evalIn("quick", "return document.activeElement?.className"),
      "quick-search",
    );
    x11("type", "greet");
    x11("keys", "enter");
    await settles(
      () => app.evalIn("quick", "return document.activeElement?.dataset.quickVar ?? null"),
      "name",
    );
    assert.equal(
      await app.evalIn("quick", "return document.querySelector('[data-quick=finish]').textContent"),
      "Paste",
    );
    x11("type", "Ann");
    x11("keys", "enter");
    await settles(() => quickVisible(app), false);
    await settles(() => front.keys().length >= 5, true);
    await sleep(200);
    assert.deepEqual(front.keys(), [
      "down Control_L",
      "down v",
      "up v",
      "up Control_L",
      "paste Hello Ann, welcome!",
    ]);
    assert.deepEqual(other.keys(), []);
    assert.equal(x11("active"), "Receiver A");

    // Another window brought to the front while the paste waits gets nothing, nor does the
    // remembered one.
    x11("keys", "ctrl+alt+z");
    await settles(() => quickVisible(app), true);
    await settles(
      () => app.evalIn("quick", "return document.activeElement?.className"),
      "quick-search",
    );
    front.clear();
    x11("type", "sig");
    x11("keys", "enter");
    await settles(() => quickVisible(app), false);
    await sleep(250);
    x11("activate", "Receiver B");
    await sleep(800);
    assert.deepEqual(front.keys(), []);
    assert.deepEqual(other.keys(), []);
  } finally {
    front.stop();
    other.stop();
    await app.quit();
  }
});

test("in background mode the window closes to the tray, whose click and menu items act", async () => {
  const tray = spawn(
    "trayer",
    ["--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32"],
    { stdio: "ignore" },
  );
  const app = await launch({ dataDir: seededData("tray") });
  try {
    await configured(app);
    await app.driver.executeScript(
      "localStorage.setItem('kv.quick', JSON.stringify({ enabled: true, shortcut: 'Ctrl+Alt+Shift+P', background: true, autopaste: false, chosen: false }))",
    );
    await app.driver.navigate().refresh();
    await configured(app);
    let icon;
    await settles(async () => {
      try {
        icon = x11("centre", "kv-tray").split(" ");
        return true;
      } catch {
        return false;
      }
    }, true);
    const visible = async (window) => (await app.invoke("test:window_info", { window })).visible;
    // Shown again means in front as well: the window manager has taken the window back and
    // given it the focus, so what comes next reaches the window the user sees.
    const shown = async () => {
      await settles(() => visible("main"), true);
      await settles(() => x11("active"), "Kavrin");
    };
    // The menu opens on the right button and is worked with the keyboard.
    const choose = async (position) => {
      x11("click", icon[0], icon[1], "3");
      await sleep(300);
      for (let i = 0; i < position; i++) x11("keys", "down");
      x11("keys", "enter");
    };

    // Closed as a window manager closes it, the main window only hides.
    x11("close", "Kavrin");
    await settles(() => visible("main"), false);
    x11("click", icon[0], icon[1], "1");
    await shown();
    assert.equal(await app.driver.executeScript("return !!document.querySelector('.app')"), true);

    x11("close", "Kavrin");
    await settles(() => visible("main"), false);
    await choose(1);
    await shown();

    // From the tray's quick window, "Open Kavrin" brings back the hidden main window.
    x11("close", "Kavrin");
    await settles(() => visible("main"), false);
    await choose(2);
    await settles(() => visible("quick"), true);
    await settles(
      () => app.evalIn("quick", "return document.activeElement?.className"),
      "quick-search",
    );
    await app.evalIn("quick", "document.querySelector('.quick-foot button').click()");
    await settles(() => visible("quick"), false);
    await shown();

    await choose(3);
    assert.equal(await app.exitCode(), 0);
  } finally {
    tray.kill();
    await app.quit();
  }
});

test("a long list renders the rows in view, and the selection moved far down is scrolled into view", async () => {
  const dir = join(work, "long");
  mkdirSync(dir, { recursive: true });
  const library = Array.from({ length: 400 }, (_, i) => ({
    id: `6b0f2c1e-0000-4000-8000-${String(i).padStart(12, "0")}`,
    title: `Block ${i}`,
    content: `Text of block ${i}`,
  }));
  writeFileSync(join(dir, "state.json"), JSON.stringify({ state: { tabs: [], library } }));
  const app = await launch({ dataDir: dir });
  try {
    await configured(app);
    // The default shortcut, free on this display.
    x11("keys", "ctrl+alt+shift+p");
    await settles(() => quickVisible(app), true);
    const rows = () =>
      app.evalIn(
        "quick",
        `const box = document.querySelector(".quick-list").getBoundingClientRect();
         const rows = [...document.querySelectorAll('[data-quick="row"]')];
         const on = document.querySelector('[data-quick="row"].on');
         const at = on?.getBoundingClientRect();
         return {
           count: rows.length,
           size: rows[0]?.getAttribute("aria-setsize"),
           selected: on?.querySelector(".quick-title").textContent ?? null,
           inView: !!at && at.top >= box.top && at.bottom <= box.bottom,
         };`,
      );
    await settles(async () => (await rows()).size, "400");
    const first = await rows();
    assert.ok(first.count < 80, `${first.count} rows rendered`);
    assert.equal(first.selected, "Block 0");
    // The selection after the presses, and whether its row is wholly inside the list's box.
    const moved = async (key, times, expected) => {
      for (let i = 0; i < times; i++) x11("keys", key);
      await settles(async () => {
        const { selected, inView } = await rows();
        return { selected, inView };
      }, expected);
    };
    await moved("down", 150, { selected: "Block 150", inView: true });
    await moved("up", 140, { selected: "Block 10", inView: true });
    assert.ok((await rows()).count < 80);
  } finally {
    await app.quit();
  }
});
