// The main window in the real application: tab shortcuts, and that an edit made just before
// the window closes is on disk when the application starts again.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launch } from "./harness.mjs";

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
  await app.driver.wait(
    () =>
      app.driver.executeScript(
        "return !!document.querySelector('.app .cm-content')",
      ),
    15000,
  );
}

/** Ctrl (and Shift) with a key, as the user presses it. */
async function ctrl(app, key, shift = false) {
  let chain = app.driver.actions().keyDown(Key.CONTROL);
  if (shift) chain = chain.keyDown(Key.SHIFT);
  chain = chain.sendKeys(key);
  if (shift) chain = chain.keyUp(Key.SHIFT);
  await chain.keyUp(Key.CONTROL).perform();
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

test("a prompt written, filled in and edited just before closing is back after a restart", async () => {
  const dataDir = join(work, "restart");
  const first = await launch({ dataDir });
  try {
    await ready(first);
    await type(first, "Dear {{who}},");
    const field = await first.driver.findElement(
      By.css(".panel .var textarea"),
    );
    await field.sendKeys("Ada");
    await ctrl(first, "c", true);
    await first.driver.wait(
      async () =>
        (await first.driver
          .findElement(By.css(".panel-actions .primary"))
          .getText()) !== "Copy",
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
    const preview = await second.driver
      .findElement(By.css(".panel .preview"))
      .getText();
    assert.equal(preview, "Dear Ada, thanks");
    await (
      await second.driver.findElements(By.css(".tab-list .tab"))
    )[1].click();
    assert.equal((await screen(second)).text, "second tab");
    await closeWindow(second);
  } finally {
    await second.quit();
  }
});
