// One device of an end-to-end test: its own data folder, credential store and canned answers
// for its dialogs, and the running application on them.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { editorShown, launch } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, until } = require("selenium-webdriver");

/** One device: a data folder, a credential store and canned answers for its dialogs. */
export class Device {
  constructor(work, name, env = {}) {
    this.env = env;
    this.dataDir = join(work, name);
    this.answers = join(work, `${name}-answers.json`);
    mkdirSync(this.dataDir);
    writeFileSync(this.answers, "[]");
  }

  seed(state) {
    writeFileSync(join(this.dataDir, "state.json"), JSON.stringify({ state }, null, 2));
  }

  /** The documents as the device saved them. */
  state() {
    return JSON.parse(readFileSync(join(this.dataDir, "state.json"), "utf8")).state;
  }

  async start() {
    this.keyring ??= await startKeyring();
    this.app = await launch({
      dataDir: this.dataDir,
      env: { ...this.env, ...this.keyring.env, KAVRIN_TEST_DIALOG_ANSWERS: this.answers },
    });
    await editorShown(this.app);
  }

  async close() {
    await this.app.send("test:close", { window: "main" });
    assert.equal(await this.app.exitCode(), 0);
    await this.app.quit();
    this.app = null;
  }

  /** The next dialogs get these answers (a path to pick, a button's label to press). */
  answer(...answers) {
    this.given = [...(this.given ?? []), ...answers];
    writeFileSync(this.answers, JSON.stringify(this.given));
  }

  /** The element, once it is there. */
  find(css) {
    return this.app.driver.wait(until.elementLocated(By.css(css)), 10000);
  }

  async click(css) {
    await this.app.driver.wait(async () => {
      const element = await this.app.driver.findElement(By.css(css)).catch(() => null);
      return element && (await element.isEnabled());
    }, 10000);
    await (await this.find(css)).click();
  }

  text(css) {
    return this.app.driver.executeScript(
      "return document.querySelector(arguments[0])?.textContent ?? null",
      css,
    );
  }

  /** Waits until the saved documents satisfy check; the failure names what was saved. */
  async saved(check, describe = () => "") {
    await this.app.driver
      .wait(() => {
        try {
          return check(this.state());
        } catch {
          return false;
        }
      }, 10000)
      .catch(async (error) => {
        error.message += `; saved: ${JSON.stringify(this.state())}${await describe()}`;
        throw error;
      });
  }
}
