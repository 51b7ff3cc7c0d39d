// The application shell end to end: embedded page and policy, both windows, the command
// channel from each window, the capability, events from a worker thread, navigation, window
// life and the single instance.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch } from "./harness.mjs";

describe("a running application", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app?.quit();
  });

  test("the page loads from the embedded files and the policy blocks inline script", async () => {
    const { driver } = app;
    assert.equal(await driver.getCurrentUrl(), "kavrin://localhost/index.html");
    await driver.wait(
      () => driver.executeScript(`return !!document.querySelector("#root > [data-view]")`),
      10000,
    );
    const result = await driver.executeAsyncScript(`
      const done = arguments[0];
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.head.appendChild(script);
      // Violation reports are queued as a task; a round trip through the host orders after it.
      window.webkit.messageHandlers.kavrin.postMessage({ cmd: "plugin:app|version", args: {} }).then(() =>
        setTimeout(() => done({
          ran: window.__inlineRan === true,
          violations,
          view: document.querySelector("#root > [data-view]")?.dataset.view,
          scripts: [...document.scripts].filter((s) => s.src).map((s) => new URL(s.src).origin),
          secure: window.isSecureContext && typeof crypto.subtle?.digest === "function",
        }), 0));`);
    assert.equal(result.ran, false);
    assert.ok(
      result.violations.some((d) => d.startsWith("script-src")),
      JSON.stringify(result),
    );
    assert.equal(result.view, "main");
    assert.deepEqual([...new Set(result.scripts)], ["kavrin://localhost"]);
    assert.equal(result.secure, true);
  });

  test("both windows carry the application icon in its three sizes", async () => {
    for (const window of ["main", "quick"]) {
      const info = await app.invoke("test:window_info", { window });
      assert.deepEqual(info.icons, ["32x32", "128x128", "256x256"], window);
    }
  });

  test("both windows exist with their sizes", async () => {
    const main = await app.invoke("test:window_info", { window: "main" });
    assert.deepEqual(
      {
        visible: main.visible,
        width: main.width,
        height: main.height,
        title: main.title,
      },
      { visible: true, width: 1280, height: 800, title: "Kavrin" },
    );
    assert.equal(main.resizable, true);
    const quick = await app.invoke("test:window_info", { window: "quick" });
    assert.deepEqual(
      {
        visible: quick.visible,
        width: quick.width,
        height: quick.height,
        decorated: quick.decorated,
        resizable: quick.resizable,
        title: quick.title,
      },
      {
        visible: false,
        width: 600,
        height: 460,
        decorated: false,
        resizable: false,
        title: "Kavrin",
      },
    );
    assert.deepEqual(
      await app.driver.executeScript("return [innerWidth, innerHeight]"),
      [1280, 800],
    );
    const page = await app.evalIn(
      "quick",
      `return [location.href, document.querySelector("#root > [data-view]")?.dataset.view];`,
    );
    assert.deepEqual(page, ["kavrin://localhost/index.html#quick", "quick"]);
  });

  test("a call makes the round trip from each window", async () => {
    assert.equal(await app.invoke("plugin:app|version"), "1.5.0");
    assert.equal(await app.invoke("plugin:app|name"), "Kavrin");
    assert.equal(await app.invokeIn("quick", "plugin:app|version"), "1.5.0");
    assert.deepEqual(await app.reply("plugin:window|title"), { ok: "Kavrin" });
  });

  test("an unknown command is not found, from either window", async () => {
    assert.deepEqual(await app.reply("nope", {}), {
      err: "Command nope not found",
    });
    assert.deepEqual(await app.reply("AI_MODELS"), {
      err: "Command AI_MODELS not found",
    });
    await assert.rejects(app.invokeIn("quick", "nope"), {
      value: "Command nope not found",
    });
  });

  test("a lone surrogate in the arguments does not make a call fail", async () => {
    const answer = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      window.webkit.messageHandlers.kavrin
        .postMessage({ cmd: "plugin:event|emit", args: { event: "e2e://s", payload: "a\\uD800b" } })
        .then(done, (e) => done({ thrown: String(e) }));`);
    assert.deepEqual(answer, { ok: null });
  });

  test("plugin operations outside the capability are refused", async () => {
    for (const cmd of [
      "plugin:process|exit",
      "plugin:global-shortcut|register",
      "plugin:fs|remove",
    ]) {
      assert.deepEqual(await app.reply(cmd, {}), { err: `${cmd} not allowed` });
    }
    await assert.rejects(app.invokeIn("quick", "plugin:process|exit"), {
      value: "plugin:process|exit not allowed",
    });
  });

  test("events emitted from a worker thread arrive in order", async () => {
    await app.listen("e2e://numbers");
    await app.invoke("test:emit_numbered", {
      event: "e2e://numbers",
      count: 500,
    });
    const events = await app.waitForEvents("e2e://numbers", 500);
    assert.deepEqual(
      events.map((e) => e.n),
      [...Array(500).keys()],
    );
  });

  test("an event reaches only the windows that listen to it", async () => {
    await app.evalIn(
      "quick",
      `window.__got = [];
       const page = window.__kavrinEvent;
       window.__kavrinEvent = (c, p) => { window.__got.push([c, p]); page?.(c, p); };
       return await window.webkit.messageHandlers.kavrin.postMessage({cmd: "plugin:event|listen", args: {event: "e2e://both", handler: 7}});`,
    );
    await app.listen("e2e://both");
    await app.invoke("plugin:event|emit", {
      event: "e2e://both",
      payload: { x: 1 },
    });
    await app.invoke("plugin:event|emit_to", {
      target: "main",
      event: "e2e://both",
      payload: { x: 2 },
    });
    await app.invoke("plugin:event|emit", { event: "e2e://other", payload: 3 });
    assert.deepEqual(await app.waitForEvents("e2e://both", 2), [{ x: 1 }, { x: 2 }]);
    // A round trip to the quick page orders after the events sent to it.
    assert.deepEqual(await app.evalIn("quick", "return window.__got;"), [["e2e://both", { x: 1 }]]);
  });

  test("navigation to a remote address is refused", async () => {
    const { driver } = app;
    let requests = 0;
    const server = createServer((request, response) => {
      requests++;
      response.end("<p>away</p>");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const away = `http://127.0.0.1:${server.address().port}/away`;
    try {
      await driver.executeScript("window.__marker = 42; location.href = arguments[0];", away);
      await driver.wait(
        async () => (await app.invoke("test:refused_navigations")).includes(away),
        10000,
      );
    } finally {
      server.close();
    }
    assert.equal(requests, 0);
    assert.equal(await driver.executeScript("return window.__marker"), 42);
    assert.equal(await driver.getCurrentUrl(), "kavrin://localhost/index.html");
    assert.equal(await app.invoke("plugin:app|version"), "1.5.0");
  });
});

describe("window life", () => {
  test("closing main goes through the page's close handler and ends the process with 0", async () => {
    const app = await launch();
    try {
      await app.listen("kavrin://close-requested");
      await app.send("test:close", { window: "main" });
      // The page saves, then destroys its window; with background mode off the process ends.
      assert.equal(await app.exitCode(), 0);
    } finally {
      await app.quit();
    }
  });

  test("a close request is held until the page destroys the window", async () => {
    const app = await launch();
    try {
      // The page's own handler ends in a destroy call; the test holds that call back.
      await app.driver.executeScript(`
        const pending = [];
        window.__releaseDestroy = () => pending.splice(0).forEach((resume) => resume());
        const original = window.webkit.messageHandlers.kavrin.postMessage.bind(window.webkit.messageHandlers.kavrin);
        window.__holdDestroy = true;
        window.webkit.messageHandlers.kavrin.postMessage = (message) =>
          (typeof message === "string" ? JSON.parse(message) : message)?.cmd === "plugin:window|destroy" &&
          window.__holdDestroy
            ? new Promise((resume) => pending.push(resume)).then(() => original(message))
            : original(message);`);
      await app.listen("kavrin://close-requested");
      await app.send("test:close", { window: "main" });
      await app.waitForEvents("kavrin://close-requested", 1);
      assert.equal((await app.invoke("test:window_info", { window: "main" })).visible, true);
      // Released after this script has returned: the window goes away with it.
      await app.driver.executeScript(
        "setTimeout(() => { window.__holdDestroy = false; window.__releaseDestroy(); }, 50);",
      );
      assert.equal(await app.exitCode(), 0);
    } finally {
      await app.quit();
    }
  });

  test("a crashed page process is started again", async () => {
    const app = await launch();
    const webProcesses = () => {
      try {
        return execFileSync("pgrep", ["-P", String(app.pid()), "-f", "WebKitWebProcess"])
          .toString()
          .trim()
          .split("\n")
          .map(Number);
      } catch {
        return []; // pgrep finds none
      }
    };
    try {
      // Both pages are up (a process killed while it is being launched takes WebKit down).
      await app.evalIn("quick", "return 1;");
      const crashed = webProcesses();
      assert.ok(crashed.length > 0);
      for (const pid of crashed) process.kill(pid, "SIGKILL");
      // The driver's session ends with the page; the application loads its page again.
      const deadline = Date.now() + 10000;
      let started = [];
      while (Date.now() < deadline) {
        started = webProcesses().filter((pid) => !crashed.includes(pid));
        if (started.length > 0) break;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      assert.ok(started.length > 0, "no new page process");
      process.kill(app.pid(), 0); // still running
    } finally {
      await app.quit();
    }
  });

  test("local storage is shared by both windows and kept across runs", async () => {
    const dataDir = mkdtempSync(join(tmpdir(), "kavrin-e2e-data-"));
    const first = await launch({ dataDir });
    try {
      await first.driver.executeScript("localStorage.setItem('kv.e2e', 'kept');");
      assert.equal(await first.evalIn("quick", "return localStorage.getItem('kv.e2e');"), "kept");
      await first.send("test:close", { window: "main" });
      assert.equal(await first.exitCode(), 0);
    } finally {
      await first.quit().catch(() => {});
    }
    const second = await launch({ dataDir });
    try {
      assert.equal(
        await second.driver.executeScript("return localStorage.getItem('kv.e2e');"),
        "kept",
      );
    } finally {
      await second.quit();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  test("a second instance hands over to the first and exits 0", async () => {
    const app = await launch();
    try {
      const code = await new Promise((resolve, reject) => {
        const child = spawn(process.env.KAVRIN_BINARY, [], {
          env: { ...process.env, KAVRIN_DATA_DIR: app.dataDir },
          stdio: "inherit",
        });
        child.on("error", reject);
        child.on("exit", resolve);
      });
      assert.equal(code, 0);
      assert.equal(await app.invoke("plugin:app|version"), "1.5.0");
    } finally {
      await app.quit();
    }
  });
});
