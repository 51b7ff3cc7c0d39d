// Linked ranges and formatting in the real window: a block inserted from the sidebar is marked,
// reports a new version with its changes and takes it on update, ignores it or lets go of it;
// a missing block is restored; another tab comes in as a reference and reports its changes;
// edits of linked text are refused with the warning on the range; the toolbar and the keys
// format text; the context menu cuts and saves a selection as a block linked to it; the range's
// toolbar removes a link that Ctrl+Z brings back.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { editorShown, launch } from "./harness.mjs";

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

async function start(dataDir, env = {}) {
  const app = await launch({ dataDir, env });
  await app.driver.executeScript("localStorage.setItem('kv.lang', 'en')");
  await app.driver.navigate().refresh();
  await editorShown(app);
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

async function until(app, expected, timeout = 10000) {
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
    // The sidebar narrows to its rail in a short transition: the click waits for its end, so it
    // lands where the rail item stands.
    await app.driver.wait(
      () =>
        app.driver.executeScript(
          `return !!document.querySelector(".rail-item") &&
             getComputedStyle(document.querySelector(".app")).gridTemplateColumns.startsWith("52px ")`,
        ),
      5000,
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

const click = async (app, css) => (await app.driver.findElement(By.css(css))).click();

test("a newer version is ignored until the next one, a missing block is restored, and unlinking keeps the text", async () => {
  const app = await start(linkedPrompt("badge"));
  const ref = () => store(app, "const a = s.tabs[0].anchors[0]; return a ? a.ref : null;");
  try {
    await until(app, { linked: ["LINKED TEXT HERE"], badge: null });

    await store(app, `s.updateLib("b1", { content: "NEW TEXT", version: 2 });`);
    await until(app, { badge: "Block “Rolle” has a newer version." });
    await click(app, '.ref-badge [data-act="ignore"]');
    await until(app, { text: LINKED, linked: ["LINKED TEXT HERE"], badge: null });
    assert.equal((await ref()).ignored, "2");

    await store(app, `s.updateLib("b1", { content: "NEWER TEXT", version: 3 });`);
    await until(app, { badge: "Block “Rolle” has a newer version." });

    // The block vanishes from the library (another device deleted it): restore it from the link.
    await store(app, `window.__kavrinAutomation.docs.setState({ library: [] });`);
    await until(app, {
      badge: "Block “Rolle” does not exist here (any more). The text in the prompt stays.",
    });
    await click(app, '.ref-badge [data-act="restore"]');
    await until(app, { linked: ["LINKED TEXT HERE"], badge: null });
    assert.deepEqual(
      await store(app, "return s.library.map((i) => [i.id, i.title, i.content, i.version]);"),
      [["b1", "Rolle", "LINKED TEXT HERE", 1]],
    );

    // The restored block is version 1 again, and the link still ignores version 2.
    await store(app, `s.updateLib("b1", { content: "AGAIN", version: 4 });`);
    await until(app, { badge: "Block “Rolle” has a newer version." });
    await click(app, '.ref-badge [data-act="unlink"]');
    await until(app, { text: LINKED, linked: [], badge: null });
    assert.deepEqual(await store(app, "return s.tabs[0].anchors"), []);
    // The text is plain now: typing in it is allowed.
    await placeCursor(app, 10);
    await app.driver.actions().sendKeys("x").perform();
    await until(app, { text: "Before\nLINxKED TEXT HERE\nAfter" });
  } finally {
    await app.quit();
  }
});

test("another tab inserted as a reference reports its change and takes it on update", async () => {
  const dataDir = dataFolder(
    "tabref",
    [
      { id: "t1", title: "Main", content: "Top\n", vars: {}, anchors: [] },
      { id: "t2", title: "Notes", content: "Shared rules\n", vars: {}, anchors: [] },
    ],
    [],
  );
  const app = await start(dataDir);
  try {
    await placeCursor(app, 4);
    await click(app, '.editor-bar [data-act="tabRef"]');
    await click(app, '[data-menu="tabRef"] [data-item="t2"]');
    await until(app, {
      text: "Top\nShared rules\n",
      linked: ["Shared rules"],
      titles: ["Tab: Notes"],
      badge: null,
    });
    const [kind, srcId] = await store(
      app,
      "const r = s.tabs[0].anchors[0].ref; return [r.kind, r.srcId];",
    );
    assert.deepEqual([kind, srcId], ["tab", "t2"]);

    await store(app, `s.updateTab("t2", { content: "Shared rules, revised\\n" });`);
    await until(app, { badge: "Tab “Notes” has changed since it was inserted." });
    await click(app, '.ref-badge [data-act="update"]');
    await until(app, {
      text: "Top\nShared rules, revised\n",
      linked: ["Shared rules, revised"],
      badge: null,
    });
  } finally {
    await app.quit();
  }
});

test("format keys, the context menu's cut, and a selection saved as a block that it is then linked to", async () => {
  const answers = join(work, "ctx-answers.json");
  // The one native dialog: the question whether to link the selection to its new block.
  writeFileSync(answers, JSON.stringify(["Link"]));
  const dataDir = dataFolder(
    "ctx",
    [
      {
        id: "t1",
        title: "Draft",
        content: "Title\nsome words here\nKeep it short.\nlast",
        vars: {},
        anchors: [],
      },
    ],
    [],
  );
  const app = await start(dataDir, { KAVRIN_TEST_DIALOG_ANSWERS: answers });
  const { driver } = app;
  const keys = (key) =>
    driver
      .actions()
      .keyDown(Key.CONTROL)
      .keyDown(Key.ALT)
      .sendKeys(key)
      .keyUp(Key.ALT)
      .keyUp(Key.CONTROL)
      .perform();
  /** Right-clicks the middle of a selected stretch, as the user does on a selection. */
  const rightClickAt = async (pos) => {
    const at = await driver.executeScript(
      `const r = window.__kavrinAutomation.editor().coordsAtPos(arguments[0]);
       return { x: Math.round(r.left + 2), y: Math.round((r.top + r.bottom) / 2) };`,
      pos,
    );
    await driver
      .actions()
      .move({ origin: Origin.VIEWPORT, x: at.x, y: at.y })
      .contextClick()
      .perform();
  };
  const rightClickOn = async (from, to) => {
    await placeCursor(app, from, to);
    await rightClickAt(from + 1);
    await driver.wait(
      async () => (await driver.findElements(By.css('[data-menu="editor-ctx"]'))).length > 0,
      3000,
    );
    // The AI's item belongs to that feature, not to this test.
    return driver.executeScript(
      `return [...document.querySelectorAll('[data-menu="editor-ctx"] [data-ctx]')]
         .filter((b) => b.dataset.ctx !== 'ai').map((b) => [b.dataset.ctx, b.disabled]);`,
    );
  };
  try {
    await until(app, { text: "Title\nsome words here\nKeep it short.\nlast" });

    await placeCursor(app, 2);
    await keys("1");
    await until(app, { text: "# Title\nsome words here\nKeep it short.\nlast" });
    await placeCursor(app, 8, 12);
    await keys("i");
    await until(app, { text: "# Title\n*some* words here\nKeep it short.\nlast" });
    await placeCursor(app, 15, 20);
    await keys("b");
    await until(app, { text: "# Title\n*some* **words** here\nKeep it short.\nlast" });
    assert.equal(
      await driver
        .findElement(By.css('.editor-bar [data-fmt="bold"]'))
        .getAttribute("aria-pressed"),
      "true",
    );

    // A right-click beside the selection puts the caret there and opens no editor menu.
    await placeCursor(app, 8, 12);
    await rightClickAt(20);
    await driver.sleep(300);
    assert.deepEqual(
      await driver.executeScript(
        `const { from, to } = window.__kavrinAutomation.editor().state.selection.main;
         return [from, to, !!document.querySelector('[data-menu="editor-ctx"]')];`,
      ),
      [20, 20, false],
    );
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    // Cut from the context menu takes the selected word out.
    const plain = await rightClickOn(25, 29);
    assert.deepEqual(plain, [
      ["cut", false],
      ["copy", false],
      ["paste", false],
      ["saveBlock", false],
      ["saveTemplate", false],
      ["makeVar", false],
    ]);
    await click(app, '[data-menu="editor-ctx"] [data-ctx="cut"]');
    await until(app, { text: "# Title\n*some* **words** \nKeep it short.\nlast" });

    // Save a line as a block from the context menu: named in the page's dialog, then linked.
    const line = [26, 40];
    await rightClickOn(...line);
    await click(app, '[data-menu="editor-ctx"] [data-ctx="saveBlock"]');
    const input = await driver.wait(
      async () => (await driver.findElements(By.css('[data-dialog="prompt"] input')))[0],
      3000,
    );
    assert.equal(await input.getAttribute("value"), "Keep it short.");
    await input.clear();
    await input.sendKeys("brevity", Key.ENTER);
    await until(app, {
      text: "# Title\n*some* **words** \nKeep it short.\nlast",
      linked: ["Keep it short."],
      titles: ["Block: brevity"],
    });
    const [item] = await store(
      app,
      "return s.library.map((i) => [i.id, i.kind, i.title, i.content]);",
    );
    assert.deepEqual(item.slice(1), ["snippet", "brevity", "Keep it short."]);
    assert.deepEqual(
      await store(
        app,
        "return s.tabs[0].anchors.map((a) => [a.from, a.to, a.ref.srcId, a.ref.rev]);",
      ),
      [[...line, item[0], "1"]],
    );

    // Inside the linked line the menu offers only copy; cut and paste are locked.
    assert.deepEqual(await rightClickOn(28, 32), [
      ["cut", true],
      ["copy", false],
      ["paste", true],
    ]);
  } finally {
    await app.quit();
  }
});
