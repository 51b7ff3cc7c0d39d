// The settings dialog in the real window: opened from the main menu, every change takes effect
// at once, the tab shown last comes back, and the other areas' tabs are there.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { after, before, test } from "node:test";
import { editorShown, launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key, Origin } = require("selenium-webdriver");

let app;
before(async () => {
  app = await launch();
  await editorShown(app);
});
after(() => app?.quit());

const click = async (css) => (await app.driver.findElement(By.css(css))).click();

function seen() {
  return app.driver.executeScript(`
    const dialog = document.querySelector('[data-dialog="settings"]');
    return {
      open: !!dialog,
      panel: dialog?.querySelector('[data-settings-panel]')?.dataset.settingsPanel ?? null,
      firstTab: dialog?.querySelector('[data-settings-tab]')?.textContent ?? null,
      theme: document.documentElement.dataset.theme,
      lang: document.documentElement.lang,
      size: getComputedStyle(document.querySelector('.cm-editor')).fontSize,
      lineNumbers: !!document.querySelector('.cm-editor .cm-lineNumbers'),
      autoUpdate: localStorage.getItem('kv.autoUpdate'),
    };`);
}

async function until(expected) {
  let state;
  try {
    await app.driver.wait(async () => {
      state = await seen();
      return Object.entries(expected).every(([k, v]) => state[k] === v);
    }, 3000);
  } catch {
    assert.deepEqual(state, { ...state, ...expected });
  }
}

async function openSettings() {
  await click(".app-menu-btn");
  await click('.main-menu [data-id="settings"]');
  await until({ open: true });
}

test("every setting acts at once and the dialog reopens on the last tab", async () => {
  await openSettings();
  await until({ panel: "general" });

  await click('[data-setting="theme"] [data-value="light"]');
  await until({ theme: "light" });
  await click('[data-setting="theme"] [data-value="dark"]');
  await until({ theme: "dark" });
  await click('[data-setting="language"] [data-value="de"]');
  await until({ lang: "de", firstTab: "Allgemein" });
  await click('[data-setting="autoUpdate"] input');
  await until({ autoUpdate: "1" });
  await click('[data-setting="autoUpdate"] input');
  await until({ autoUpdate: "0" });

  await click('[data-settings-tab="editor"]');
  await until({ panel: "editor" });
  await click('[data-setting="size"] button[aria-label="Größer"]');
  await click('[data-setting="size"] button[aria-label="Größer"]');
  await until({ size: "16px" });
  const [, lineNumbers] = await app.driver.findElements(By.css('[data-setting="display"] input'));
  await lineNumbers.click();
  await until({ lineNumbers: false });

  // The other areas' tabs hold their panels.
  for (const tab of ["ai", "speech", "quick", "sync"]) {
    await click(`[data-settings-tab="${tab}"]`);
    await until({ panel: tab });
  }

  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await until({ open: false, size: "16px", lang: "de" });
  await openSettings();
  await until({ panel: "sync" });
  // A press on the dimmed window outside the dialog.
  await app.driver.actions().move({ x: 5, y: 5, origin: Origin.VIEWPORT }).click().perform();
  await until({ open: false });
});
