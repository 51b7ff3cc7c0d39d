// The first start in the real window: the starter dialog, a pack in the interface language put
// into the library with its example prompts and stored at once, and no dialog at the next start.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { launch } from "./harness.mjs";

const dataDir = mkdtempSync(join(tmpdir(), "kavrin-starter-e2e-"));
after(() => rmSync(dataDir, { recursive: true, force: true }));

const dialogShown = (app) =>
  app.driver.executeScript(`
    const view = document.querySelector("#root > [data-view]:not(.loading)");
    return view ? !!document.querySelector('[data-starter="dialog"]') : null;`);

async function waitForView(app) {
  let shown = null;
  await app.driver.wait(async () => (shown = await dialogShown(app)) !== null, 15000);
  return shown;
}

test("a first start takes the support pack in the interface language; the next start asks nothing", async () => {
  const first = await launch({ dataDir, starter: null });
  try {
    assert.equal(await waitForView(first), true);
    // The system's language, English here, is the interface language.
    const title = await first.driver.executeScript(
      "return document.querySelector('[data-starter=\"dialog\"] h3').textContent",
    );
    assert.equal(title, "What do you want to start with?");
    await first.driver.executeScript(
      "document.querySelector('[data-starter=\"support\"]').click()",
    );
    await first.driver.wait(async () => (await dialogShown(first)) === false, 5000);
    const view = await first.driver.executeScript(`
      return {
        tabs: [...document.querySelectorAll('.tab-list .tab')].map((t) => t.textContent),
        active: document.querySelector('.tab-list .tab.active')?.textContent,
        text: document.querySelector('.cm-content')?.textContent.slice(0, 40),
      };`);
    assert.deepEqual(view.tabs.length, 2, JSON.stringify(view));
    assert.match(view.active, /Example: reply to a customer email/);
    assert.match(view.text, /^You are a customer support agent at/);

    // Stored at once, without waiting for typing: the page's write reaches the disk shortly
    // after the dialog has closed.
    const readState = () => JSON.parse(readFileSync(join(dataDir, "state.json"), "utf8")).state;
    await first.driver.wait(async () => {
      try {
        return readState().library.length > 0;
      } catch {
        return false;
      }
    }, 5000);
    const state = readState();
    assert.deepEqual(
      state.libFolders.map((folder) => folder.name),
      ["Support"],
    );
    assert.equal(state.library.length, 12);
    assert.equal(state.library[0].origin, "kv-support-en-role-support-agent");
    assert.ok(state.library.every((item) => item.folderId === state.libFolders[0].id));
    assert.deepEqual(
      state.tabs.map((tab) => tab.title),
      ["Example: reply to a customer email", "Example: summarize a ticket"],
    );
  } finally {
    await first.quit();
  }

  const second = await launch({ dataDir, starter: null });
  try {
    assert.equal(await waitForView(second), false);
  } finally {
    await second.quit();
  }
});
