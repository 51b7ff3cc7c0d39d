// The documents' store file in the real application: a store the application can write itself
// opens however large its text, and a save that fails is shown until a save succeeds again.
import {
  mkdirSync,
  mkdtempSync,
  openSync,
  readSync,
  closeSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { editorShown, launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-store-e2e-"));
after(() => rmSync(work, { recursive: true, force: true }));

/** A data folder whose state.json holds the given tabs. */
function dataFolder(name, tabs) {
  const dataDir = join(work, name);
  mkdirSync(dataDir);
  const state = { tabs, activeId: tabs[0].id, library: [], libFolders: [], nodes: [] };
  writeFileSync(join(dataDir, "state.json"), JSON.stringify({ state }));
  return dataDir;
}

/** The first bytes of a file as text. */
function head(path, bytes = 4096) {
  const fd = openSync(path, "r");
  try {
    const buffer = Buffer.alloc(bytes);
    return buffer.subarray(0, readSync(fd, buffer, 0, bytes, 0)).toString("utf8");
  } finally {
    closeSync(fd);
  }
}

async function ready(app, timeout) {
  await editorShown(app, timeout);
}

/** Types at the cursor of the focused editor. */
async function type(app, text) {
  await (await app.driver.findElement(By.css(".cm-content"))).sendKeys(text);
}

/** The text of the editor's first line, the first count characters of it. */
function firstLine(app, count = 40) {
  return app.driver.executeScript(
    "return document.querySelector('.cm-content .cm-line').textContent.slice(0, arguments[0])",
    count,
  );
}

test("a tab holding 50 MB on one line opens, takes typing and is saved", async () => {
  // Markdown marks and variables all along, as a long pasted text has them.
  const line = "Lorem *ipsum* {{x}} dolor `sit` amet, ".repeat(1_400_000).slice(0, 50_000_000);
  const dataDir = dataFolder("huge", [
    { id: "t1", title: "Huge", content: line, vars: {}, anchors: [], open: true },
  ]);
  const app = await launch({ dataDir });
  try {
    // Generous bounds, measured here: a page busy for long answers the driver late, and the
    // page took a minute and more to become ready, and as long again for a key.
    const start = Date.now();
    await ready(app, 120_000);
    const readyMs = Date.now() - start;
    await type(app, "typed ");
    await app.driver.wait(async () => (await firstLine(app, 6)) === "typed ", 120_000);
    const typedMs = Date.now() - start - readyMs;
    console.log(`ready in ${readyMs} ms, typing shown ${typedMs} ms later`);
    assert.ok(readyMs < 30_000, `ready after ${readyMs} ms`);
    assert.ok(typedMs < 15_000, `typing shown after ${typedMs} ms`);
    // The edit reaches the file.
    const file = join(dataDir, "state.json");
    await app.driver.wait(() => head(file).includes('"content": "typed Lorem *ipsum*'), 20_000);
  } finally {
    await app.quit();
  }
});

test("a failed save is shown once, Ctrl+S does not claim it saved, and a save clears it", async () => {
  const dataDir = dataFolder("blocked", [
    { id: "t1", title: "Notes", content: "", vars: {}, anchors: [], open: true },
  ]);
  const file = join(dataDir, "state.json");
  const app = await launch({ dataDir });
  const notes = () =>
    app.driver.executeScript(
      "return [...document.querySelectorAll('.saved-note')].map((n) => n.dataset.note)",
    );
  const ctrlS = () =>
    app.driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  try {
    await ready(app, 15_000);
    // A folder where state.json was: every write of the documents fails from now on.
    rmSync(file);
    mkdirSync(file);
    writeFileSync(join(file, "keep"), "");
    await type(app, "first");
    await app.driver.wait(async () => (await notes()).includes("failed"), 5_000);
    await type(app, " second");
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    assert.deepEqual(await notes(), ["failed"], "one notice, however many saves fail");

    await ctrlS();
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await notes(), ["failed"], "Ctrl+S does not say saved");

    // The folder goes: the next save succeeds, and the notice goes with the failure.
    rmSync(file, { recursive: true });
    await ctrlS();
    await app.driver.wait(async () => !(await notes()).includes("failed"), 5_000);
    assert.deepEqual(await notes(), ["saved"]);
    assert.match(head(file), /"content": "first second"/);
  } finally {
    await app.quit();
  }
});
