// The host's plugins end to end, called from the real page through the page's own bindings:
// web/bridge is bundled here and run in the main window's page, so every call takes the wire
// format the page uses to the real plugins.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const web = new URL("../web/", import.meta.url).pathname;

/** The page's bindings (bridge, StoreFile, invoke) as a script that defines __e2eBridge. */
async function bridgeScript() {
  const { build } = await import(require.resolve("vite"));
  const folder = mkdtempSync(join(tmpdir(), "kavrin-e2e-bridge-"));
  const entry = join(folder, "entry.ts");
  writeFileSync(
    entry,
    `export { bridge, StoreFile } from ${JSON.stringify(join(web, "bridge/bridge.ts"))};
     export { invoke } from ${JSON.stringify(join(web, "bridge/ipc.ts"))};`,
  );
  try {
    const result = await build({
      configFile: false,
      logLevel: "silent",
      root: web,
      build: {
        write: false,
        minify: false,
        lib: { entry, formats: ["iife"], name: "__e2eBridge" },
      },
    });
    return (Array.isArray(result) ? result[0] : result).output[0].code;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

let script;
before(async () => {
  script = await bridgeScript();
});

/** Starts the application and loads the bindings into its main page. */
async function start(options) {
  const app = await launch(options);
  try {
    await app.evalIn(
      "main",
      `const pageEvents = window.__kavrinEvent;
       ${script}
       // This copy's event delivery would replace the page's own.
       window.__kavrinEvent = pageEvents;
       window.__e2e = __e2eBridge;`,
    );
  } catch (error) {
    await stop(app);
    throw error;
  }
  return app;
}

/** Closes the main window, which ends the application, and then the session. */
async function stop(app) {
  try {
    await app.send("test:close", { window: "main" });
    assert.equal(await app.exitCode(), 0);
  } finally {
    await app.quit();
  }
}

/**
 * Runs an async function body in the main page with `bridge`, `StoreFile`, `invoke` and
 * `outcome(promise)` ({ok: value} or {err: the rejection, an Error's message}) in scope. The
 * result comes back as JSON text, so its key order is the page's.
 */
async function page(app, body) {
  const text = await app.evalIn(
    "main",
    `const { bridge, StoreFile, invoke } = window.__e2e;
     const outcome = (call) => call.then(
       (ok) => ({ ok: ok ?? null }),
       (e) => ({ err: e instanceof Error ? e.message : e }));
     return JSON.stringify(await (async () => { ${body} })() ?? null);`,
  );
  return JSON.parse(text);
}

describe("store files, opener and HTTP", () => {
  const work = mkdtempSync(join(tmpdir(), "kavrin-e2e-plugins-"));
  let app;
  let requests = 0;
  let server;
  before(async () => {
    server = createServer((request, response) => {
      requests++;
      response.end("{}");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    app = await start();
  });
  after(async () => {
    if (app) await stop(app);
    server?.close();
    rmSync(work, { recursive: true, force: true });
  });

  test("a saved store file is two-space indented JSON in the page's key order and loads back", async () => {
    const values = { zeta: 1, alpha: { y: "ü", x: [1, { b: 2, a: 1 }] }, mid: null };
    const entries = await page(
      app,
      `const store = await StoreFile.load("e2e-saved.json", { defaults: { zeta: 0 } });
       for (const [key, value] of Object.entries(${JSON.stringify(values)})) await store.set(key, value);
       await store.save();
       await store.set("mid", "changed");
       await store.reload();
       return await store.entries();`,
    );
    const text = JSON.stringify(values, null, 2);
    assert.equal(readFileSync(join(app.dataDir, "e2e-saved.json"), "utf8"), text);
    assert.equal(JSON.stringify(Object.fromEntries(entries), null, 2), text);
  });

  test("a store file that does not parse fails to load and is left byte for byte", async () => {
    const damaged = '{"notes": "keep me",, \xff}\n';
    const file = join(app.dataDir, "e2e-damaged.json");
    writeFileSync(file, damaged, "latin1");
    const answer = await page(app, `return await outcome(StoreFile.load("e2e-damaged.json"));`);
    assert.deepEqual(answer, { err: "store file e2e-damaged.json is not a JSON object" });
    assert.equal(readFileSync(file, "latin1"), damaged);

    // Damaged under an open store: the reload fails and the save that follows is refused.
    const open = join(app.dataDir, "e2e-open.json");
    writeFileSync(open, '{"a": 1}');
    await page(app, `await StoreFile.load("e2e-open.json");`);
    writeFileSync(open, damaged, "latin1");
    const afterDamage = await page(
      app,
      `const store = await StoreFile.get("e2e-open.json");
       const reload = await outcome(store.reload());
       await store.set("a", 2);
       return { reload, save: await outcome(store.save()) };`,
    );
    assert.deepEqual(afterDamage, {
      reload: { err: "store file e2e-open.json is not a JSON object" },
      save: { err: "store file e2e-open.json could not be read and is not overwritten" },
    });
    assert.equal(readFileSync(open, "latin1"), damaged);
  });

  test("open_url refuses every scheme but the four", async () => {
    const urls = [
      "ftp://example.com/file",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "kavrin://localhost/index.html",
      "smb://host/share",
      "https://",
    ];
    const answers = await page(
      app,
      `return await Promise.all(${JSON.stringify(urls)}.map((url) => outcome(bridge.openUrl(url))));`,
    );
    assert.deepEqual(
      answers,
      urls.map((url) => ({ err: `not allowed to open this URL: ${url}` })),
    );
  });

  test("open_url never runs a program named by the page", async () => {
    const marker = join(work, "ran");
    const program = join(work, "program.sh");
    writeFileSync(program, `#!/bin/sh\ntouch ${JSON.stringify(marker)}\n`);
    chmodSync(program, 0o755);
    const answers = await page(
      app,
      `return await Promise.all(${JSON.stringify([program, "sh"])}.map((program) =>
         outcome(invoke("plugin:opener|open_url", { url: "https://example.invalid/", with: program }))));`,
    );
    assert.deepEqual(answers, [
      { err: "opening with a named program is not allowed" },
      { err: "opening with a named program is not allowed" },
    ]);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(existsSync(marker), false);
  });

  test("a request outside the allow-list is refused and never sent", async () => {
    const { port } = server.address();
    const urls = [
      `http://127.0.0.1:${port}/kv/version.json`,
      `https://127.0.0.1:${port}/kv/version.json`,
      `https://127.0.0.1:${port}/kv/latest.json`,
      `https://kavrin.app@127.0.0.1:${port}/kv/version.json`,
    ];
    const answers = await page(
      app,
      `const urls = ${JSON.stringify(urls)};
       return [
         ...(await Promise.all(urls.map((url) => outcome(bridge.http(url))))),
         await outcome(bridge.fetchText(urls[0])),
       ];`,
    );
    assert.deepEqual(answers, [
      ...urls.map((url) => ({ err: `url not allowed on the configured scope: ${url}` })),
      { err: `url not allowed on the configured scope: ${urls[0]}` },
    ]);
    assert.equal(requests, 0);
  });
});

describe("dialogs and picked files", () => {
  const work = mkdtempSync(join(tmpdir(), "kavrin-e2e-plugins-"));
  const dataDir = join(work, "data");
  const answersFile = join(work, "dialog-answers.json");
  const picked = join(work, "notes.txt");
  const other = join(work, "other.txt");
  const queued = [];
  let app;

  /** Queues the answers of the next native dialogs, in order (see the dialog plugin). */
  function answer(...answers) {
    queued.push(...answers);
    writeFileSync(answersFile, JSON.stringify(queued));
  }

  before(async () => {
    writeFileSync(picked, "erste Zeile\n");
    writeFileSync(other, "nicht gewählt\n");
    writeFileSync(answersFile, "[]");
    app = await start({ dataDir, env: { KAVRIN_TEST_DIALOG_ANSWERS: answersFile } });
  });
  after(async () => {
    if (app) await stop(app);
    rmSync(work, { recursive: true, force: true });
  });

  const refusal = (path) => ({ err: `forbidden path: ${path} (not picked in a dialog)` });

  test("a file becomes readable and writable only once it is picked", async () => {
    assert.deepEqual(
      await page(app, `return await outcome(bridge.readTextFile(${JSON.stringify(picked)}));`),
      refusal(picked),
    );
    answer(picked);
    const steps = await page(
      app,
      `const path = await bridge.open({ filters: [{ name: "Text", extensions: ["txt"] }] });
       const before = await bridge.readTextFile(path);
       await bridge.writeTextFile(path, "neu: ü\\n");
       return {
         path,
         before,
         after: await bridge.readTextFile(new URL("file://" + path)),
         exists: await bridge.exists(path),
       };`,
    );
    assert.deepEqual(steps, {
      path: picked,
      before: "erste Zeile\n",
      after: "neu: ü\n",
      exists: true,
    });
    assert.equal(readFileSync(picked, "utf8"), "neu: ü\n");
  });

  test("a path never picked stays refused, also by a way round", async () => {
    const created = join(work, "created.txt");
    const answers = await page(
      app,
      `return [
         await outcome(bridge.readTextFile(${JSON.stringify(other)})),
         await outcome(bridge.readTextFile(${JSON.stringify(picked + "/../other.txt")})),
         await outcome(bridge.writeTextFile(${JSON.stringify(created)}, "x")),
         await outcome(bridge.exists(${JSON.stringify(other)})),
       ];`,
    );
    assert.deepEqual(answers, [
      refusal(other),
      refusal(picked + "/../other.txt"),
      refusal(created),
      refusal(other),
    ]);
    assert.equal(existsSync(created), false);
  });

  test("a saved name gets the filter's extension and joins the scope", async () => {
    answer(join(work, "export"));
    const path = await page(
      app,
      `const path = await bridge.save({ filters: [{ name: "Markdown", extensions: ["md"] }] });
       await bridge.writeTextFile(path, "# Titel");
       return path;`,
    );
    assert.equal(path, join(work, "export.md"));
    assert.equal(readFileSync(path, "utf8"), "# Titel");
  });

  test("message boxes answer with the pressed label; a cancelled open is null", async () => {
    answer("Löschen", null, "Ok", null);
    const answers = await page(
      app,
      `const labels = { okLabel: "Löschen", cancelLabel: "Abbrechen" };
       return [
         await bridge.ask("Prompt löschen?", labels),
         await bridge.ask("Prompt löschen?", labels),
         await bridge.message("Gespeichert", { kind: "info" }),
         await bridge.open({}),
       ];`,
    );
    assert.deepEqual(answers, [true, false, "Ok", null]);
  });

  test("the page's alert and confirm are shown by the dialog plugin", async () => {
    // Each takes one answer, so the first confirm only sees "Cancel" when the alert took "Ok".
    answer("Ok", "Cancel", "Ok");
    const answers = await page(
      app,
      `return [await window.alert("Hinweis"), await window.confirm("Weiter?"), await window.confirm("Weiter?")];`,
    );
    assert.deepEqual(answers, [null, false, true]);
  });

  test("a picked path stays allowed after a restart, and only that path", async () => {
    await stop(app);
    app = null;
    assert.ok(existsSync(join(dataDir, ".persisted-scope")));
    app = await start({ dataDir });
    const answers = await page(
      app,
      `return [
         await outcome(bridge.readTextFile(${JSON.stringify(picked)})),
         await outcome(bridge.writeTextFile(${JSON.stringify(picked)}, "nach dem Neustart")),
         await outcome(bridge.readTextFile(${JSON.stringify(other)})),
       ];`,
    );
    assert.deepEqual(answers, [{ ok: "neu: ü\n" }, { ok: null }, refusal(other)]);
    assert.equal(readFileSync(picked, "utf8"), "nach dem Neustart");
  });

  test("a picked folder that holds the data folder gives the page nothing of it", async () => {
    // A new run that answers its dialogs again, counting from its first dialog.
    await stop(app);
    app = null;
    queued.length = 0;
    answer(work);
    app = await start({ dataDir, env: { KAVRIN_TEST_DIALOG_ANSWERS: answersFile } });
    const scopeFile = join(dataDir, ".persisted-scope");
    const stateFile = join(dataDir, "state.json");
    const state = readFileSync(stateFile, "utf8");
    const answers = await page(
      app,
      `return [
         await bridge.open({ directory: true }),
         await outcome(bridge.readTextFile(${JSON.stringify(other)})),
         await outcome(bridge.writeTextFile(${JSON.stringify(scopeFile)},
           '{"grants":[{"path":"/","folder":true}]}')),
         await outcome(bridge.readTextFile(${JSON.stringify(stateFile)})),
         await outcome(bridge.writeTextFile(${JSON.stringify(stateFile)}, "{}")),
       ];`,
    );
    assert.deepEqual(answers, [
      work,
      { ok: "nicht gewählt\n" },
      refusal(scopeFile),
      refusal(stateFile),
      refusal(stateFile),
    ]);
    const grants = JSON.parse(readFileSync(scopeFile, "utf8")).grants.map((grant) => grant.path);
    assert.ok(grants.includes(work) && !grants.includes("/"), JSON.stringify(grants));
    assert.equal(readFileSync(stateFile, "utf8"), state);
  });
});

describe("JSON nested beyond the host's limit", () => {
  const deep = (depth) => "[".repeat(depth) + "]".repeat(depth);

  test("a state.json nested 100,000 levels deep is refused at start and kept as it is", async () => {
    const dataDir = mkdtempSync(join(tmpdir(), "kavrin-e2e-deep-"));
    const file = join(dataDir, "state.json");
    const text = `{"state": ${deep(100000)}}`;
    writeFileSync(file, text);
    try {
      const app = await start({ dataDir, starter: null });
      // The page has asked for the file and got its refusal; the host still answers.
      const answer = await page(app, `return await outcome(StoreFile.load("state.json"));`);
      assert.deepEqual(answer, { err: "store file state.json is not a JSON object" });
      assert.equal(typeof (await app.invoke("plugin:app|version")), "string");
      await stop(app);
      assert.equal(readFileSync(file, "utf8"), text);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  test("a store value from the page nested 100,000 levels deep is refused, the host lives on", async () => {
    const app = await start();
    const answers = await page(
      app,
      `const store = await StoreFile.load("e2e-deep.json");
       await store.set("kept", 1);
       // The message as text, as the page's bindings send it; the answer is {ok} or {err}.
       const send = async (text) => JSON.parse(await window.webkit.messageHandlers.kavrin.postMessage(text));
       const message = (value) =>
         '{"cmd":"plugin:store|set","args":{"rid":' + store.rid + ',"key":"kept","value":' + value + '}}';
       return [
         await send(message(${JSON.stringify(deep(100000))})),
         await send(message(${JSON.stringify(deep(500))})),
         await store.get("kept"),
       ];`,
    );
    assert.deepEqual(answers, [
      { err: "invalid message: expected {cmd, args} as JSON nested at most 1000 levels deep" },
      { ok: null },
      JSON.parse(deep(500)),
    ]);
    assert.equal(typeof (await app.invoke("plugin:app|version")), "string");
    await stop(app);
  });
});
