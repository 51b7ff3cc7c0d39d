// The library in the real window: a block shared as a code and as a file comes into a fresh data
// folder by a paste and by opening the file; folders, dragging, the block-in-use notice and the
// block edit dialog with its versions and history.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { launch, waitFor } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key, until } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-library-e2e-"));
after(() => rmSync(work, { recursive: true, force: true }));

const BLOCK_ID = "0b6f1c3e-9a52-4d1e-8f3a-2c7d5e4b1a90";
const GREETING = {
  id: BLOCK_ID,
  kind: "snippet",
  title: "Greeting",
  content: "Hello {{name}},\nthanks for ```code``` and more!",
  version: 3,
};

/** A data folder whose store already holds the given tabs, library and folders. */
function dataFolder(name, { tabs, library, libFolders = [] }) {
  const dir = join(work, name);
  mkdirSync(dir, { recursive: true });
  const state = { tabs, activeId: tabs[0].id, library, libFolders, nodes: [] };
  writeFileSync(join(dir, "state.json"), JSON.stringify({ state }));
  return dir;
}

const tab = (id, extra = {}) => ({ id, title: id, content: "", vars: {}, anchors: [], ...extra });

/** Starts in English with the library panel shown; native dialogs answer from `answers`. */
async function start(dataDir, answers) {
  const answersFile = join(work, `answers-${Math.random().toString(36).slice(2)}.json`);
  writeFileSync(answersFile, JSON.stringify(answers ?? []));
  const app = await launch({ dataDir, env: { KAVRIN_TEST_DIALOG_ANSWERS: answersFile } });
  await app.driver.executeScript(
    "localStorage.setItem('kv.lang', 'en'); localStorage.setItem('kv.sideOpen', '1'); localStorage.setItem('kv.sideMode', 'blocks');",
  );
  await app.driver.navigate().refresh();
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('[data-panel=\"library\"]')"),
    15000,
  );
  return app;
}

/** The document state as stored in the data folder (the application writes it on closing). */
const stored = (dataDir) => JSON.parse(readFileSync(join(dataDir, "state.json"), "utf8")).state;

const rowIds = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.lib-row')].map((r) => r.dataset.item)",
  );

const $ = (app, css) => app.driver.findElement(By.css(css));

const toasts = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.toast')].map((t) => t.textContent)",
  );

async function waitForToast(app, text) {
  await waitFor(
    app,
    `return [...document.querySelectorAll('.toast')].some((t) => t.textContent === ${JSON.stringify(text)})`,
  );
}

/** A row's buttons show while the pointer is over the row, as for a user. */
async function rowButton(app, itemId, act) {
  const row = await $(app, `.lib-row[data-item="${itemId}"]`);
  await app.driver
    .actions()
    .move({ origin: await $(app, ".lib-top") })
    .move({ origin: row })
    .perform();
  // The row's actions show while the pointer is over it, once the page has seen it arrive.
  const button = await row.findElement(By.css(`[data-act="${act}"]`));
  await app.driver.wait(until.elementIsVisible(button), 5000);
  return button;
}

test("a block shared as a code and as a file is imported into a fresh data folder", async () => {
  const dataDir = dataFolder("sharer", { tabs: [tab("t1")], library: [GREETING] });
  const savedAs = join(work, "greeting");
  const sharer = await start(dataDir, [savedAs]);
  let shared;
  try {
    await (await rowButton(sharer, BLOCK_ID, "share")).click();
    await (await $(sharer, '[data-share="code"]')).click();
    await waitForToast(sharer, "Copied, with import code.");
    shared = await sharer.driver.executeAsyncScript(
      "const done = arguments[0]; navigator.clipboard.readText().then(done, (e) => done('failed: ' + e));",
    );
    assert.match(
      shared,
      /^````\nHello \{\{name\}\},\nthanks for ```code``` and more!\n````\nBlock “Greeting” \(v3\) · with Kavrin · .+\nKVS1\.[A-Za-z0-9_-]+\n$/,
    );
    // The menu closed after the copy.
    assert.equal(
      await sharer.driver.executeScript("return !!document.querySelector('.lib-row .menu')"),
      false,
    );

    await (await rowButton(sharer, BLOCK_ID, "share")).click();
    await (await $(sharer, '[data-share="file"]')).click();
    await waitForToast(sharer, "File saved.");
    assert.equal(readFileSync(`${savedAs}.kvshare`, "utf8"), shared);
  } finally {
    await sharer.quit();
  }

  // A new user, starting empty.
  const freshDir = join(work, "receiver");
  const receiver = await start(freshDir, [`${savedAs}.kvshare`]);
  try {
    assert.deepEqual(await rowIds(receiver), []);
    // A chat message with the code is pasted into the search field: the import dialog takes it.
    const message = `Look at this one:\n${shared}Cheers`;
    await receiver.driver.executeAsyncScript(
      "const done = arguments[1]; navigator.clipboard.writeText(arguments[0]).then(() => done(true), (e) => done(String(e)));",
      message,
    );
    const search = await $(receiver, ".lib-search");
    await search.click();
    await receiver.driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();
    await waitFor(
      receiver,
      'return document.querySelector(\'[data-dialog="import"] [data-state="new"]\')',
    );
    assert.equal(await search.getAttribute("value"), "");
    assert.equal(await (await $(receiver, ".import-text")).getAttribute("value"), message);
    const head = await (await $(receiver, ".import-head")).getText();
    assert.match(head, /Greeting\s*Block · Version 3/);
    await (await $(receiver, '[data-import="do"]')).click();
    await waitForToast(receiver, "“Greeting” imported.");
    await waitFor(receiver, "return document.querySelectorAll('.lib-row').length === 1");
    assert.equal(
      await (await $(receiver, ".lib-row .lib-title")).getAttribute("textContent"),
      "Greeting",
    );
    // A click on the row puts the block into the prompt, linked to it.
    await (await $(receiver, ".lib-row .lib-title")).click();
    await waitFor(
      receiver,
      "return window.__kavrinAutomation.editor()?.state.doc.toString().includes('thanks for')",
    );

    // The share file opened in the import dialog holds the same block, now present unchanged.
    await (await $(receiver, '[data-lib="import"]')).click();
    await (await $(receiver, '[data-import="file"]')).click();
    await waitFor(
      receiver,
      'return document.querySelector(\'[data-dialog="import"] [data-state="same"]\')',
    );
    assert.match(
      await (await $(receiver, ".import-preview")).getText(),
      /This block already exists, and the text is the same\./,
    );
    assert.equal(
      await receiver.driver.executeScript(
        "return !!document.querySelector('[data-import=\"do\"]')",
      ),
      false,
    );
    await receiver.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(receiver, "return !document.querySelector('[data-dialog=\"import\"]')");
  } finally {
    await receiver.quit();
  }
  // Kept in the receiver's data folder: at version 1, remembering the sharer's id.
  const [imported] = stored(freshDir).library;
  assert.deepEqual(
    { ...imported, id: undefined },
    {
      id: undefined,
      kind: "snippet",
      title: "Greeting",
      content: GREETING.content,
      version: 1,
      origin: BLOCK_ID,
    },
  );
  assert.notEqual(imported.id, BLOCK_ID);
  const [prompt] = stored(freshDir).tabs;
  // On lines of its own: a line break follows the linked text.
  assert.equal(prompt.content, `${GREETING.content}\n`);
  assert.deepEqual(
    prompt.anchors.map((a) => [a.from, a.to, a.ref.srcId, a.ref.rev]),
    [[0, GREETING.content.length, imported.id, "1"]],
  );
});

test("a new user keeps blocks in folders, sorts them by dragging and edits one with its history", async () => {
  const ids = [
    "1a5c7e9b-0000-4000-8000-000000000001",
    "1a5c7e9b-0000-4000-8000-000000000002",
    "1a5c7e9b-0000-4000-8000-000000000003",
  ];
  const [one, two, three] = ids;
  const block = (id, title) => ({
    id,
    kind: "snippet",
    title,
    content: `${title} text`,
    version: 1,
  });
  const ref = { kind: "block", srcId: one, title: "One", rev: "1", base: "One text" };
  const dataDir = dataFolder("organiser", {
    tabs: [
      tab("t1", {
        title: "Uses one",
        content: "One text",
        anchors: [{ id: "a1", from: 0, to: 8, ref }],
      }),
    ],
    library: [block(one, "One"), block(two, "Two"), block(three, "Three")],
  });
  const app = await start(dataDir);
  const { driver } = app;
  const headers = () =>
    driver.executeScript(
      "return [...document.querySelectorAll('.lib-folder')].map((h) => h.querySelector('.lib-folder-name').textContent + ' ' + h.querySelector('.lib-count').textContent)",
    );
  try {
    // Without folders the list is flat; a new folder brings the header of the ungrouped items.
    assert.deepEqual(await headers(), []);
    await (await $(app, '[data-lib="newFolder"]')).click();
    const name = await $(app, ".overlay input");
    assert.equal(await name.getAttribute("value"), "New folder");
    await name.clear();
    await name.sendKeys("Work", Key.ENTER);
    await waitFor(app, "return document.querySelectorAll('.lib-folder').length === 2");
    assert.deepEqual(await headers(), ["Work 0", "No folder 3"]);

    // Dragging "Three" by its handle onto the folder's header files it there.
    const grip = await $(app, `.lib-row[data-item="${three}"] .grip`);
    const header = await $(app, ".lib-folder[data-folder]:not([data-folder='none'])");
    await driver
      .actions()
      .move({ origin: grip })
      .press()
      .move({ origin: grip, x: 0, y: -8, duration: 100 })
      .move({ origin: header, duration: 200 })
      .move({ origin: header, x: 1, y: 0, duration: 50 })
      .release()
      .perform();
    await waitFor(
      app,
      "return document.querySelector('.lib-folder .lib-count').textContent === '1'",
    );
    assert.deepEqual(await headers(), ["Work 1", "No folder 2"]);
    assert.deepEqual(await rowIds(app), [three, one, two]);

    // A block a prompt links is not deleted: the notice names the prompt.
    await (await rowButton(app, one, "delete")).click();
    const notice = await $(app, '[data-dialog="blockUse"]');
    assert.match(await notice.getText(), /“One” is part of one prompt and cannot be deleted\./);
    await (await notice.findElement(By.css(".dialog-actions button"))).click();
    assert.deepEqual(await rowIds(app), [three, one, two]);

    // Editing the text of "Two" makes version 2 and keeps version 1 in the history.
    await (await rowButton(app, two, "edit")).click();
    const text = await $(app, '[data-edit="text"]');
    await text.clear();
    await text.sendKeys("Two, better");
    await (await $(app, '[data-edit="save"]')).click();
    await waitFor(app, "return !document.querySelector('[data-dialog=\"editBlock\"]')");
    await (await rowButton(app, two, "edit")).click();
    const dialog = await $(app, '[data-dialog="editBlock"]');
    assert.match(await dialog.getText(), /\(version 2\)/);
    await (await $(app, '[data-edit="history"]')).click();
    await (await $(app, '[data-hist="1"]')).click();
    const lines = await driver.executeScript(
      "return [...document.querySelectorAll('.hist-detail .diff-line')].map((l) => l.textContent)",
    );
    assert.deepEqual(lines, ["\u2212Two text", "+Two, better"]);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  } finally {
    await app.quit();
  }
  const state = stored(dataDir);
  const [folder] = state.libFolders;
  assert.equal(folder.name, "Work");
  assert.deepEqual(
    state.library.map((i) => [
      i.title,
      i.version,
      i.folderId ?? null,
      (i.history ?? []).map((h) => [h.v, h.content]),
    ]),
    // A drop on a folder's header puts the item last in library order.
    [
      ["One", 1, null, []],
      ["Two", 2, null, [[1, "Two text"]]],
      ["Three", 1, folder.id, []],
    ],
  );
});
