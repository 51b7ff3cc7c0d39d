// Ending the application from outside: a termination signal takes the tray's Quit path, so an
// edit made just before it is on disk and the process ends with 0.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { test } from "node:test";
import { editorShown, launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By } = require("selenium-webdriver");

for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  test(`an edit made just before ${signal} is kept and the process exits 0`, async () => {
    const app = await launch();
    try {
      await editorShown(app);
      const editor = await app.driver.findElement(By.css(".cm-content"));
      await editor.click();
      await editor.sendKeys(`typed before ${signal}`);
      // Well inside the save delay: only a flush on the way out can keep it.
      await new Promise((resolve) => setTimeout(resolve, 150));
      process.kill(app.pid(), signal);
      assert.equal(await app.exitCode(), 0);
      const { state } = JSON.parse(readFileSync(join(app.dataDir, "state.json"), "utf8"));
      assert.deepEqual(
        state.tabs.map((tab) => tab.content),
        [`typed before ${signal}`],
      );
    } finally {
      await app.quit();
    }
  });
}
