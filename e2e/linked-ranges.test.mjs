// Linked ranges and formatting in the real window: a block inserted from the sidebar is marked,
// reports a new version with its changes and takes it on update; edits of linked text are
// refused with the warning on the range; the toolbar formats text and removes a link that
// Ctrl+Z brings back.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key, Origin } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-anchors-e2e-"));
after(() => rmSync(work, { recursive: true, force: true }));

const ROLE = "You are a careful reviewer.";
const block = (content, version) => ({
  id: "b1",
  kind: "snippet",
  title: "Rolle",
  content,
  version,
});

/** A data folder whose store already holds the given tabs and library, in English. */
function dataFolder(name, tabs, library) {
  const dir = join(work, name);
  mkdirSync(dir, { recursive: true });
  const state = { tabs, activeId: tabs[0].id, library, libFolders: [], nodes: [] };
  writeFileSync(join(dir, "state.json"), JSON.stringify({ state }));
  return dir;
}

/** A prompt whose middle line is linked to the current block "Rolle". */
const LINKED = "Before\nLINKED TEXT HERE\nAfter";
function linkedPrompt(name) {
  const ref = { kind: "block", srcId: "b1", title: "Rolle", rev: "1", base: "LINKED TEXT HERE" };
  const anchors = [{ id: "a1", from: 7, to: 23, ref }];
  return dataFolder(
    name,
    [{ id: "t1", title: "Prompt", content: LINKED, vars: {}, anchors }],
    [block("LINKED TEXT HERE", 1)],
  );
}

async function start(dataDir) {
  const app = await launch({ dataDir });
  await app.driver.executeScript("localStorage.setItem('kv.lang', 'en')");
  await app.driver.navigate().refresh();
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('.app .cm-content')"),
    15000,
  );
  return app;
}

/** Runs an expression on the document store's state in the page. */
const store = (app, body) =>
  app.driver.executeScript(`const s = window.__kavrinAutomation.docs.getState(); ${body}`);

/** The editor as the user sees it: its text and the marks of the linked lines. */
function editorView(app) {
  return app.driver.executeScript(`
    const lines = [...document.querySelectorAll('.cm-content .cm-line')];
    const text = (line) => {
      const copy = line.cloneNode(true);
      copy.querySelectorAll('.anc-tools, .cm-placeholder').forEach((e) => e.remove());
      return copy.textContent;
    };
    const tools = document.querySelector('.anc-tools');
    return {
      text: lines.map(text).join('\\n'),
      linked: lines.filter((l) => l.classList.contains('ref-line')).map(text),
      titles: [...new Set(lines.filter((l) => l.classList.contains('ref-line')).map((l) => l.title))],
      badge: document.querySelector('.ref-badge .ref-badge-text')?.textContent ?? null,
      tools: tools ? { label: tools.querySelector('.anc-label').textContent, flash: tools.classList.contains('anc-flash') } : null,
      side: !document.querySelector('.app').classList.contains('side-closed'),
    };`);
}

async function until(app, expected, timeout = 3000) {
  let seen;
  try {
    await app.driver.wait(async () => {
      seen = await editorView(app);
      return Object.entries(expected).every(
        ([k, v]) => JSON.stringify(seen[k]) === JSON.stringify(v),
      );
    }, timeout);
  } catch {
    assert.deepEqual(seen, { ...seen, ...expected });
  }
}

/** Puts the cursor at a document position, as a click there would. */
function placeCursor(app, anchor, head = anchor) {
  return app.driver.executeScript(
    `const view = window.__kavrinAutomation.editor();
     view.dispatch({ selection: { anchor: arguments[0], head: arguments[1] } });
     view.focus();`,
    anchor,
    head,
  );
}

test("a new user inserts a block, sees it marked, gets the badge after editing the block, updates and formats", async () => {
  const dataDir = dataFolder(
    "flow",
    [{ id: "t1", title: "Review", content: "Intro line\n", vars: {}, anchors: [] }],
    [block(ROLE, 1)],
  );
  const app = await start(dataDir);
  try {
    // The block from the collapsed sidebar's rail, at the end of the text.
    await placeCursor(app, 11);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("b").keyUp(Key.CONTROL).perform();
    await app.driver.wait(
      async () => (await app.driver.findElements(By.css(".rail-item"))).length > 0,
      3000,
    );
    await (await app.driver.findElement(By.css(".rail-item.snippet"))).click();
    await until(app, {
      text: `Intro line\n${ROLE}\n`,
      linked: [ROLE],
      titles: ["Block: Rolle"],
      badge: null,
    });
    assert.deepEqual(
      await store(app, "return s.tabs[0].anchors.map((a) => [a.from, a.to, a.ref.rev]);"),
      [[11, 38, "1"]],
    );

    // The block gets a new version: the badge follows, with its changes.
    await store(app, `s.updateLib("b1", { content: "You are a strict reviewer.", version: 2 });`);
    await until(app, { badge: "Block “Rolle” has a newer version." });
    await (await app.driver.findElement(By.css('.ref-badge [data-act="diff"]'))).click();
    const rows = await app.driver.executeScript(
      "return [...document.querySelectorAll('.ref-badge .ref-diff .diff-line')].map((r) => r.className + ' ' + r.textContent)",
    );
    assert.deepEqual(rows, [
      `diff-line del \u2212${ROLE}`,
      "diff-line add +You are a strict reviewer.",
    ]);
    await (await app.driver.findElement(By.css('.ref-badge [data-act="update"]'))).click();
    await until(app, {
      text: "Intro line\nYou are a strict reviewer.\n",
      linked: ["You are a strict reviewer."],
      badge: null,
    });
    assert.deepEqual(
      await store(app, "return s.tabs[0].anchors.map((a) => [a.from, a.to, a.ref.rev]);"),
      [[11, 37, "2"]],
    );

    // Formatting from the toolbar: a word of the plain line becomes bold.
    await placeCursor(app, 0, 5);
    await (await app.driver.findElement(By.css('.editor-bar [data-fmt="bold"]'))).click();
    await until(app, { text: "**Intro** line\nYou are a strict reviewer.\n" });
    assert.equal(
      await app.driver
        .findElement(By.css('.editor-bar [data-fmt="bold"]'))
        .getAttribute("aria-pressed"),
      "true",
    );
    // Inside the linked range every format button is locked.
    await placeCursor(app, 20);
    const locked = await app.driver.executeScript(
      "return [...document.querySelectorAll('.editor-bar [data-fmt]')].map((b) => b.disabled)",
    );
    assert.deepEqual(locked, Array(9).fill(true));
  } finally {
    await app.quit();
  }
});

test("typing, pasting, cutting and dropping into a linked range are refused and the range flashes", async () => {
  const text = LINKED;
  const dataDir = linkedPrompt("refuse");
  const app = await start(dataDir);
  const { driver } = app;
  // A key press hides the range's toolbar; only a refusal brings it back, flashing.
  const refusedAfter = async (what, act) => {
    await driver.actions().sendKeys(Key.SHIFT).perform();
    await until(app, { tools: null });
    await act();
    await until(app, { text, tools: { label: "Protected – unlink first to edit →", flash: true } });
    assert.equal((await editorView(app)).text, text, what);
  };
  try {
    await until(app, { linked: ["LINKED TEXT HERE"] });

    await placeCursor(app, 10);
    await refusedAfter("typing", () => driver.actions().sendKeys("x").perform());
    // The warning goes after 3.5 s; the toolbar stays while the range is hovered.
    await until(app, { tools: { label: "Block “Rolle”", flash: false } }, 6000);

    // Copy a plain word, paste it into the linked text.
    await placeCursor(app, 0, 6);
    await driver.actions().keyDown(Key.CONTROL).sendKeys("c").keyUp(Key.CONTROL).perform();
    await placeCursor(app, 12);
    await refusedAfter("pasting", () =>
      driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform(),
    );

    await placeCursor(app, 9, 14);
    await refusedAfter("cutting", () =>
      driver.actions().keyDown(Key.CONTROL).sendKeys("x").keyUp(Key.CONTROL).perform(),
    );

    await refusedAfter("dropping", () =>
      driver.executeScript(`
        const view = window.__kavrinAutomation.editor();
        const at = view.coordsAtPos(12);
        const data = new DataTransfer();
        data.setData('text/plain', 'dropped');
        view.contentDOM.dispatchEvent(new DragEvent('drop', {
          clientX: at.left + 1, clientY: (at.top + at.bottom) / 2, dataTransfer: data, bubbles: true, cancelable: true,
        }));`),
    );

    // A format key inside the range is refused and taken: the sidebar stays as it was.
    await placeCursor(app, 10);
    const before = (await editorView(app)).side;
    await driver
      .actions()
      .keyDown(Key.CONTROL)
      .keyDown(Key.ALT)
      .sendKeys("b")
      .keyUp(Key.ALT)
      .keyUp(Key.CONTROL)
      .perform();
    await until(app, { text, side: before });

    // Typing on the plain lines still works.
    await placeCursor(app, 29);
    await driver.actions().sendKeys("!").perform();
    await until(app, { text: text + "!" });
  } finally {
    await app.quit();
  }
});

test("removing a linked text from its toolbar is undone by Ctrl+Z with its link", async () => {
  const text = LINKED;
  const dataDir = linkedPrompt("remove");
  const app = await start(dataDir);
  const { driver } = app;
  try {
    await until(app, { linked: ["LINKED TEXT HERE"] });
    const line = (await driver.findElements(By.css(".cm-line.ref-line")))[0];
    await driver.actions().move({ origin: line, x: -20, y: 0 }).perform();
    await until(app, { tools: { label: "Block “Rolle”", flash: false } });
    await (await driver.findElement(By.css('.anc-tools [data-act="remove"]'))).click();
    await until(app, { text: "Before\n\nAfter", linked: [] });
    assert.deepEqual(await store(app, "return s.tabs[0].anchors"), []);
    await driver.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
    await until(app, { text, linked: ["LINKED TEXT HERE"] });
    assert.deepEqual(
      await store(app, "return s.tabs[0].anchors.map((a) => [a.id, a.from, a.to])"),
      [["a1", 7, 23]],
    );
  } finally {
    await app.quit();
  }
});
