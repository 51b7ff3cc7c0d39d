// Prompt files, the project tree and project files in the real window: prompts organised in a
// project by the tree's menus and by dragging, a prompt saved to a file and opened in a fresh
// data folder, a project exported and imported into another data folder with new ids, and a
// path named inside a received file that the host refuses to open.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { launch, waitFor } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key } = require("selenium-webdriver");

const work = mkdtempSync(join(tmpdir(), "kavrin-files-e2e-"));
after(() => rmSync(work, { recursive: true, force: true }));

/** Starts in English with the project tree shown; native dialogs answer from `answers`. */
async function start(dataDir, answers = []) {
  const answersFile = join(work, `answers-${Math.random().toString(36).slice(2)}.json`);
  writeFileSync(answersFile, JSON.stringify(answers));
  const app = await launch({ dataDir, env: { KAVRIN_TEST_DIALOG_ANSWERS: answersFile } });
  await app.driver.executeScript(
    "localStorage.setItem('kv.lang', 'en'); localStorage.setItem('kv.sideOpen', '1'); localStorage.setItem('kv.sideMode', 'tree');",
  );
  await app.driver.navigate().refresh();
  await waitFor(
    app,
    "return !!document.querySelector('.tree-top') && !!document.querySelector('.app .cm-content')",
    15000,
  );
  return app;
}

const $ = (app, css) => app.driver.findElement(By.css(css));
const docs = (app) =>
  app.driver.executeScript(`const s = window.__kavrinAutomation.docs.getState();
    return { nodes: s.nodes, tabs: s.tabs.map((t) => ({ id: t.id, title: t.title, content: t.content, nodeId: t.nodeId, open: t.open, path: t.path, anchors: t.anchors })), activeId: s.activeId, library: s.library, images: s.images };`);

/** Answers the page's own name question. */
async function answerName(app, name) {
  const input = await app.driver.wait(
    async () => (await app.driver.findElements(By.css('[data-dialog="prompt"] input')))[0],
    3000,
  );
  await input.clear();
  await input.sendKeys(name, Key.ENTER);
  await waitFor(app, "return !document.querySelector('[data-dialog=\"prompt\"]')");
}

const row = (app, label) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.tree-row')].find((r) => r.querySelector('.tname').textContent === arguments[0])?.dataset.node ?? null",
    label,
  );

/** A button of a tree row, which shows while the row is hovered. */
async function rowButton(app, nodeId, title) {
  const element = await $(app, `.tree-row[data-node="${nodeId}"]`);
  await app.driver.actions().move({ origin: element }).perform();
  await (await element.findElement(By.css(`.tactions button[title="${title}"]`))).click();
}

async function typeInEditor(app, text) {
  await (await $(app, ".cm-content")).click();
  await app.driver.actions().sendKeys(text).perform();
}

test("prompts are organised in a project by its menus and by dragging", async () => {
  const app = await start(join(work, "organise"));
  try {
    await (await $(app, '.tree-new[title="Create a new project"]')).click();
    await answerName(app, "Website");
    const project = await waitFor(
      app,
      "return document.querySelector('.tree-row.project')?.dataset.node",
    );
    await typeInEditor(app, "A loose prompt about the landing page");
    // The loose prompt is listed and filed through its menu.
    const loose = await waitFor(app, "return document.querySelector('[data-loose=\"row\"]')");
    await app.driver.actions().move({ origin: loose }).perform();
    await (await $(app, '[data-loose="file"]')).click();
    await (await $(app, `.file-menu [data-target="${project}"]`)).click();
    await waitFor(
      app,
      "return !document.querySelector('[data-loose=\"row\"]') && !!document.querySelector('.tree-row.prompt.active')",
    );

    // A folder from the project's add menu; "Put current tab here" is gone, the tab being filed.
    await rowButton(app, project, "Add");
    const items = await app.driver.executeScript(
      "return [...document.querySelectorAll('.tree-menu [role=menuitem]')].map((b) => b.textContent)",
    );
    assert.deepEqual(items, ["New prompt…", "New folder…"]);
    await (await $(app, '.tree-menu [role="menuitem"]:nth-child(2)')).click();
    await answerName(app, "Drafts");
    const folder = await waitFor(
      app,
      "return document.querySelector('.tree-row.folder')?.dataset.node",
    );

    // Drag the prompt into the middle of the folder's row.
    const prompt = await waitFor(
      app,
      "return document.querySelector('.tree-row.prompt')?.dataset.node",
    );
    const from = await $(app, `.tree-row[data-node="${prompt}"]`);
    const to = await $(app, `.tree-row[data-node="${folder}"]`);
    await app.driver
      .actions()
      .move({ origin: from })
      .press()
      .move({ origin: from, x: 0, y: -10 })
      .move({ origin: to, x: 0, y: -2 })
      .move({ origin: to, x: 0, y: 0 })
      .perform();
    const hinted = await app.driver.executeScript(
      "return document.querySelector('.tree-row.hint-into')?.dataset.node ?? null",
    );
    await app.driver.actions().release().perform();
    assert.equal(hinted, folder);
    await waitFor(
      app,
      `return window.__kavrinAutomation.docs.getState().nodes.find((n) => n.id === ${JSON.stringify(prompt)}).parentId === ${JSON.stringify(folder)}`,
    );

    // A press that moves a few pixels only opens; it never moves the node.
    const state = await docs(app);
    await app.driver
      .actions()
      .move({ origin: await $(app, `.tree-row[data-node="${folder}"]`) })
      .press()
      .move({ origin: await $(app, `.tree-row[data-node="${folder}"]`), x: 3, y: 2 })
      .release()
      .perform();
    const after = await docs(app);
    assert.deepEqual(
      after.nodes.map((n) => [n.id, n.parentId]),
      state.nodes.map((n) => [n.id, n.parentId]),
    );
    assert.equal(after.nodes.find((n) => n.id === folder).open, false);
  } finally {
    await app.quit();
  }
});

test("a prompt saved to a file opens in a fresh data folder", async () => {
  const saved = join(work, "saved-prompt");
  const first = await start(join(work, "save"), [saved]);
  try {
    await typeInEditor(first, "Write a haiku about {{topic}}");
    await first.driver.executeScript(
      "const s = window.__kavrinAutomation.docs.getState(); s.setVar(s.activeId, 'topic', 'autumn');",
    );
    // A picture pasted on the line below: it travels with the prompt.
    await first.driver.actions().sendKeys(Key.END, Key.ENTER).perform();
    await first.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 40;
      const g = canvas.getContext("2d");
      g.fillStyle = "#fff";
      g.fillRect(0, 0, 40, 40);
      canvas.toBlob((blob) => {
        const data = new DataTransfer();
        data.items.add(new File([blob], "blank.png", { type: "image/png" }));
        document.querySelector(".cm-content").dispatchEvent(
          new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
        done();
      }, "image/png");`);
    await waitFor(
      first,
      "return document.querySelector('.img-block img') && window.__kavrinAutomation.editor().state.doc.toString().includes('(kein Text erkannt)')",
      60000,
    );
    await first.driver
      .actions()
      .keyDown(Key.CONTROL)
      .keyDown(Key.SHIFT)
      .sendKeys("s")
      .keyUp(Key.SHIFT)
      .keyUp(Key.CONTROL)
      .perform();
    await first.driver.wait(() => existsSync(`${saved}.kvdoc`), 5000);
  } finally {
    await first.quit();
  }
  const file = JSON.parse(readFileSync(`${saved}.kvdoc`, "utf8"));
  assert.equal(file.format, "kavrin");
  const text = "Write a haiku about {{topic}}\n(kein Text erkannt)\n";
  assert.equal(file.content, text);
  assert.deepEqual(file.vars, { topic: "autumn" });
  assert.equal(file.anchors.length, 1);
  assert.deepEqual(Object.keys(file.images), [file.anchors[0].id]);
  assert.match(file.images[file.anchors[0].id], /^data:image\/webp;base64,/);

  const second = await start(join(work, "open"), [`${saved}.kvdoc`]);
  try {
    await second.driver.actions().keyDown(Key.CONTROL).sendKeys("o").keyUp(Key.CONTROL).perform();
    await waitFor(
      second,
      `return window.__kavrinAutomation.editor()?.state.doc.toString() === ${JSON.stringify(text)} && !!document.querySelector('.img-block img')`,
    );
    const state = await docs(second);
    // The untouched first tab gave way to the file's tab, which took the file's id back.
    assert.deepEqual(
      state.tabs.map((t) => [t.id, t.title, t.path]),
      [[file.id, "saved-prompt", `${saved}.kvdoc`]],
    );
    assert.equal(
      await waitFor(
        second,
        "return document.querySelector('[data-loose=\"row\"] .loose-title')?.textContent",
      ),
      "saved-prompt",
    );
  } finally {
    await second.quit();
  }
});

test("a project exported to a file comes into another data folder with new ids", async () => {
  const exported = join(work, "website.kvproj");
  const first = await start(join(work, "export"), [exported]);
  let source;
  try {
    await first.driver.executeScript(`
      const s = window.__kavrinAutomation.docs.getState();
      const p = s.addProject("Website");
      const f = s.addFolder(p, "Drafts");
      const one = s.addPrompt(f, "Hero");
      window.__kavrinAutomation.docs.getState().updateTab(one, { content: "Hero text" });
      s.addPrompt(p, "Footer");`);
    source = await docs(first);
    const project = source.nodes.find((n) => n.kind === "project").id;
    await waitFor(first, `return !!document.querySelector('.tree-row[data-node="${project}"]')`);
    await rowButton(first, project, "Export project…");
    await first.driver.wait(() => existsSync(exported), 5000);
  } finally {
    await first.quit();
  }

  const second = await start(join(work, "import"), [exported]);
  try {
    await (await $(second, '.tree-new[title^="Read an exported project"]')).click();
    await waitFor(second, "return document.querySelectorAll('.tree-row').length === 4");
    const state = await docs(second);
    const labels = await second.driver.executeScript(
      "return [...document.querySelectorAll('.tree-row')].map((r) => r.dataset.kind + ':' + r.querySelector('.tname').textContent)",
    );
    assert.deepEqual(labels, ["project:Website", "folder:Drafts", "prompt:Hero", "prompt:Footer"]);
    const oldIds = new Set([...source.nodes.map((n) => n.id), ...source.tabs.map((t) => t.id)]);
    for (const node of state.nodes) assert.equal(oldIds.has(node.id), false);
    const hero = state.tabs.find((t) => t.title === "Hero");
    assert.equal(hero.content, "Hero text");
    assert.equal(state.activeId, hero.id);
    assert.equal(state.tabs.find((t) => t.title === "Footer").open, false);
  } finally {
    await second.quit();
  }
});

test("a path named inside a received file is not opened, and a damaged project changes nothing", async () => {
  const secret = join(work, "not-picked.kvdoc");
  writeFileSync(secret, JSON.stringify({ format: "kavrin", version: 1, content: "private" }));
  const received = join(work, "received.kvdoc");
  writeFileSync(
    received,
    JSON.stringify({
      format: "kavrin",
      version: 1,
      content: "Linked text",
      anchors: [
        {
          id: "00000000-0000-4000-8000-000000000001",
          from: 0,
          to: 6,
          ref: {
            kind: "tab",
            srcId: "elsewhere",
            srcPath: secret,
            title: "Secret",
            rev: "1",
            base: "Linked",
          },
        },
      ],
    }),
  );
  const damaged = join(work, "damaged.kvproj");
  writeFileSync(
    damaged,
    JSON.stringify({
      format: "kavrin-project",
      version: 1,
      nodes: [
        { id: "a", parentId: "b", kind: "folder" },
        { id: "b", parentId: "a", kind: "folder" },
      ],
    }),
  );
  // The open dialog picks both; "Search now"; the locate dialog is cancelled; the error box.
  const app = await start(join(work, "hostile"), [[received, damaged], "Search now", null, "OK"]);
  try {
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("o").keyUp(Key.CONTROL).perform();
    await waitFor(
      app,
      "return window.__kavrinAutomation.editor()?.state.doc.toString() === 'Linked text'",
    );
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const state = await docs(app);
    assert.deepEqual(
      state.tabs.map((t) => t.path),
      [received],
    );
    assert.equal(state.tabs[0].anchors[0].ref.srcId, "elsewhere");
    assert.deepEqual(state.nodes, []);
    // The host itself refuses the path nobody picked.
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: secret }));
  } finally {
    await app.quit();
  }
  // Picked in the locate dialog, the same file is opened and the link follows it.
  const again = await start(join(work, "hostile-picked"), [[received], "Search now", secret]);
  try {
    await again.driver.actions().keyDown(Key.CONTROL).sendKeys("o").keyUp(Key.CONTROL).perform();
    const state = await waitFor(
      again,
      `const s = window.__kavrinAutomation.docs.getState();
       const found = s.tabs.find((t) => t.path === ${JSON.stringify(secret)});
       const link = s.tabs.find((t) => t.path === ${JSON.stringify(received)})?.anchors[0]?.ref;
       return found && link?.srcId === found.id ? { active: s.activeId, found: found.id, path: link.srcPath } : null;`,
    );
    assert.equal(state.path, secret);
    assert.notEqual(state.active, state.found);
  } finally {
    await again.quit();
  }
});
