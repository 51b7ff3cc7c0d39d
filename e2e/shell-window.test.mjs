// The main window in the real application: its shortcuts and menu, the editor's lazily loaded
// code languages and bounded height, and that an edit made just before the window closes is
// on disk when the application starts again.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { editorShown, launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-shell-e2e-"));
let closer;

before(() => {
  // Closing like a window manager does needs a small X client.
  closer = join(work, "x11-close");
  execFileSync("cc", [
    "-O1",
    "-o",
    closer,
    new URL("./x11-close.c", import.meta.url).pathname,
    "-lX11",
  ]);
});
after(() => rmSync(work, { recursive: true, force: true }));

async function ready(app) {
  await editorShown(app);
}

/** Ctrl (and Shift, or Alt) with a key, as the user presses it. */
async function ctrl(app, key, shift = false, alt = false) {
  let chain = app.driver.actions().keyDown(Key.CONTROL);
  if (shift) chain = chain.keyDown(Key.SHIFT);
  if (alt) chain = chain.keyDown(Key.ALT);
  chain = chain.sendKeys(key);
  if (alt) chain = chain.keyUp(Key.ALT);
  if (shift) chain = chain.keyUp(Key.SHIFT);
  await chain.keyUp(Key.CONTROL).perform();
}

/** Layout, focus and editor size as the page shows them. */
function frame(app) {
  return app.driver.executeScript(`
    const app = document.querySelector('.app');
    return {
      side: !app.classList.contains('side-closed'),
      panel: !app.classList.contains('panel-closed'),
      rail: !!document.querySelector('.panel .panel-rail'),
      sideRail: !!document.querySelector('.sidebar .side-rail'),
      focus: document.activeElement?.classList.contains('cm-content') ? 'editor'
        : document.activeElement?.tagName.toLowerCase(),
      size: getComputedStyle(document.querySelector('.cm-editor')).fontSize,
      saved: document.querySelector('.tabs .saved-note[data-note="saved"]')?.textContent ?? null,
    };`);
}

/** Waits until the columns have stopped sliding after a side opened or closed. */
function settled(app) {
  return app.driver.wait(
    () =>
      app.driver.executeScript(
        "return document.querySelector('.app').getAnimations().length === 0",
      ),
    3000,
  );
}

/** Waits until the page's state matches; fails with the last state seen. */
async function until(app, read, expected, timeout = 10000) {
  let seen;
  try {
    await app.driver.wait(async () => {
      seen = await read(app);
      return Object.entries(expected).every(
        ([k, v]) => JSON.stringify(seen[k]) === JSON.stringify(v),
      );
    }, timeout);
  } catch {
    assert.deepEqual(seen, { ...seen, ...expected });
  }
}

/** The tab strip and the editor's text as the user sees them. */
function screen(app) {
  return app.driver.executeScript(`
    const tabs = [...document.querySelectorAll('.tab-list .tab')];
    return {
      count: tabs.length,
      active: tabs.findIndex((t) => t.classList.contains('active')),
      text: [...document.querySelectorAll('.cm-content .cm-line')]
        .map((line) => {
          const copy = line.cloneNode(true);
          copy.querySelectorAll('.cm-placeholder').forEach((p) => p.remove());
          return copy.textContent;
        })
        .join('\\n'),
    };`);
}

/** Closes the main window as the user does and waits for the application to end. */
async function closeWindow(app) {
  execFileSync(closer, ["Kavrin"]);
  assert.equal(await app.exitCode(), 0);
}

async function type(app, text) {
  const editor = await app.driver.findElement(By.css(".cm-content"));
  await editor.click();
  await editor.sendKeys(text);
}

test("Ctrl+T, Ctrl+W and Ctrl+Shift+T in the main window", async () => {
  const app = await launch({ dataDir: join(work, "keys") });
  try {
    await ready(app);
    await type(app, "first");
    await ctrl(app, "t");
    assert.deepEqual(await screen(app), { count: 2, active: 1, text: "" });
    await type(app, "second");
    await ctrl(app, "w");
    assert.deepEqual(await screen(app), { count: 1, active: 0, text: "first" });
    await ctrl(app, "t", true);
    assert.deepEqual(await screen(app), {
      count: 2,
      active: 1,
      text: "second",
    });
    // A blank tab closed is gone for good: nothing to reopen but the older ones.
    await ctrl(app, "t");
    await ctrl(app, "w");
    assert.equal((await screen(app)).count, 2);
    await closeWindow(app);
  } finally {
    await app.quit();
  }
});

test("sidebar, panel, save and zoom keys act in the real window, from a panel field too", async () => {
  const app = await launch({ dataDir: join(work, "layout") });
  try {
    await ready(app);
    await type(app, "Hi {{who}}");
    await until(app, frame, {
      side: true,
      panel: true,
      size: "14px",
      focus: "editor",
    });

    await ctrl(app, "b");
    await until(app, frame, {
      side: false,
      sideRail: true,
      panel: true,
      focus: "editor",
    });
    await ctrl(app, "b", true);
    await until(app, frame, {
      side: false,
      panel: false,
      rail: true,
      focus: "editor",
    });
    await ctrl(app, "b");
    await ctrl(app, "b", true);
    await until(app, frame, {
      side: true,
      panel: true,
      rail: false,
      focus: "editor",
    });

    // From the variable's field: the keys act whatever has the focus.
    await settled(app);
    await (await app.driver.findElement(By.css(".panel .var textarea"))).click();
    await ctrl(app, "s");
    await until(app, frame, {
      saved: "Saved automatically",
      focus: "textarea",
    });
    await until(app, frame, { saved: null }, 4000);

    await ctrl(app, "=");
    await ctrl(app, "=");
    await until(app, frame, { size: "16px" });
    await ctrl(app, "-");
    await until(app, frame, { size: "15px" });
    const stored = await app.driver.executeScript(
      "return JSON.parse(localStorage.getItem('kv.editor')).size",
    );
    assert.equal(stored, 15);
    await ctrl(app, "0");
    await until(app, frame, { size: "14px" });

    // No print dialog on Ctrl+P; Ctrl+Shift+P is left alone.
    await app.driver.executeScript(`
      window.__printKeys = [];
      addEventListener('keydown', (e) => {
        if (e.key.toLowerCase() === 'p') window.__printKeys.push(e.defaultPrevented);
      });`);
    await ctrl(app, "p");
    await ctrl(app, "p", true);
    assert.deepEqual(await app.driver.executeScript("return window.__printKeys"), [true, false]);

    // Alt is not looked at; Shift turns Ctrl+W into nothing.
    await ctrl(app, "t", false, true);
    assert.equal((await screen(app)).count, 2);
    await ctrl(app, "w", true);
    assert.equal((await screen(app)).count, 2);
    await closeWindow(app);
  } finally {
    await app.quit();
  }
});

test("the main menu lists its entries with their keys and runs them", async () => {
  const app = await launch({ dataDir: join(work, "menu") });
  try {
    await ready(app);
    await type(app, "Hello");
    const menu = () =>
      app.driver.executeScript(`
        const popup = document.querySelector('.main-menu');
        if (!popup) return null;
        return [...popup.querySelectorAll('.menu-section')].map((section) => ({
          title: section.getAttribute('aria-label'),
          items: [...section.querySelectorAll('[role=menuitem]')].map(
            (item) => item.dataset.id + (item.querySelector('kbd') ? ' ' + item.querySelector('kbd').textContent : ''),
          ),
        }));`);
    const button = await app.driver.findElement(By.css(".app-menu-btn"));
    const pick = async (id) => {
      await settled(app);
      await button.click();
      await (await app.driver.findElement(By.css(`.main-menu [data-id="${id}"]`))).click();
      assert.equal(await menu(), null);
    };

    await button.click();
    assert.equal(await button.getAttribute("aria-expanded"), "true");
    assert.deepEqual(await menu(), [
      {
        title: "File",
        items: ["new Ctrl+T", "reopen Ctrl+Shift+T", "open Ctrl+O", "saveas Ctrl+Shift+S"],
      },
      { title: "Prompt", items: ["copy Ctrl+Shift+C", "export"] },
      {
        title: "View",
        items: ["side Ctrl+B", "panel Ctrl+Shift+B", "settings"],
      },
      { title: "Account", items: ["team", "about"] },
    ]);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    assert.equal(await menu(), null);
    await button.click();
    await (await app.driver.findElement(By.css(".panel-scroll"))).click();
    assert.equal(await menu(), null);

    await pick("copy");
    await app.driver.wait(
      async () =>
        (await app.driver.findElement(By.css(".panel-actions .primary")).getText()) === "Copied ✓",
      3000,
    );
    await pick("new");
    assert.deepEqual(await screen(app), { count: 2, active: 1, text: "" });
    await pick("side");
    await pick("panel");
    await until(app, frame, { side: false, panel: false });
    await pick("side");
    await pick("panel");
    await until(app, frame, { side: true, panel: true });
    await closeWindow(app);
  } finally {
    await app.quit();
  }
});

test("fenced code is highlighted in its language, loaded on first use; a long text scrolls inside the editor", async () => {
  const app = await launch({ dataDir: join(work, "editor") });
  try {
    await ready(app);
    await type(app, "```python" + Key.ENTER + "def twice(x):" + Key.ENTER);
    await app.driver.wait(
      () =>
        app.driver.executeScript(
          "return [...document.querySelectorAll('.cm-line span')].some((s) => s.textContent === 'def')",
        ),
      5000,
    );

    await type(app, Key.chord(Key.CONTROL, "a") + ("line" + Key.ENTER).repeat(150));
    const box = await app.driver.executeScript(`
      const scroller = document.querySelector('.cm-scroller');
      return {
        inside: scroller.scrollHeight > scroller.clientHeight,
        bottom: document.querySelector('.cm-editor').getBoundingClientRect().bottom <= innerHeight,
        page: document.documentElement.scrollHeight <= innerHeight,
      };`);
    assert.deepEqual(box, { inside: true, bottom: true, page: true });
    await closeWindow(app);
  } finally {
    await app.quit();
  }
});

test("a prompt written, filled in and edited just before closing is back after a restart", async () => {
  const dataDir = join(work, "restart");
  const first = await launch({ dataDir });
  try {
    await ready(first);
    await type(first, "Dear {{who}},");
    const field = await first.driver.findElement(By.css(".panel .var textarea"));
    await field.sendKeys("Ada");
    await ctrl(first, "c", true);
    await first.driver.wait(
      async () =>
        (await first.driver.findElement(By.css(".panel-actions .primary")).getText()) !== "Copy",
      5000,
    );
    await ctrl(first, "t");
    await type(first, "second tab");
    await (await first.driver.findElement(By.css(".tab-list .tab"))).click();
    // The last edit and the close request come at once, well inside the save delay.
    await type(first, " thanks");
    await closeWindow(first);
  } finally {
    await first.quit();
  }

  const second = await launch({ dataDir });
  try {
    await ready(second);
    assert.deepEqual(await screen(second), {
      count: 2,
      active: 0,
      text: "Dear {{who}}, thanks",
    });
    const preview = await second.driver.findElement(By.css(".panel .preview")).getText();
    assert.equal(preview, "Dear Ada, thanks");
    await (await second.driver.findElements(By.css(".tab-list .tab")))[1].click();
    assert.equal((await screen(second)).text, "second tab");
    await closeWindow(second);
  } finally {
    await second.quit();
  }
});
