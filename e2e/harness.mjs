// End-to-end harness: starts the real application (a test build) under WebKitWebDriver and
// gives the test a selenium-webdriver session on its main window.
//
//   import { launch } from "./harness.mjs";
//   const app = await launch({ dataDir, env, args });   // all optional
//   await launch({ starter: null });                    // leaves a first start's dialog open
//   await app.invoke("quick_paste_supported");          // a command from the main page
//   await app.invoke("nope");                           // rejects; error.value is the host's error
//   await app.invokeIn("quick", "plugin:app|version");  // the same from the quick window's page
//   await app.listen("ai://x"); await app.waitForEvents("ai://x", 3);
//   await app.evalIn("quick", "return location.hash");  // async function body in that page
//   await app.send("test:close", { window: "main" });   // no answer awaited: the app may end
//   await app.exitCode();                               // resolves once the app has ended
//   await app.quit();
//
// The binary comes from $KAVRIN_BINARY (e2e/run.sh sets it). Each launch gets its own data
// folder, a new temporary one removed by quit() unless the test passes its own dataDir (which
// it then owns, e.g. to start the application twice on the same data). On a first start (no
// state.json yet) the starter dialog is answered with the given card, "empty" unless told
// otherwise, so that tests begin in the empty window a user gets by starting empty.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { Builder, Capabilities } = require("selenium-webdriver");

/** An error answer of the host; `value` is the error exactly as the host sent it. */
export class HostError extends Error {
  constructor(cmd, value) {
    super(`${cmd} failed: ${JSON.stringify(value)}`);
    this.value = value;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child) {
  for (let attempt = 0; attempt < 200; attempt++) {
    if (child.exitCode !== null) throw new Error("WebKitWebDriver ended early");
    const open = await new Promise((resolve) => {
      const socket = connect(port, "127.0.0.1", () => {
        socket.end();
        resolve(true);
      });
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

// The driver starts this wrapper instead of the binary, so a test can read the exit code. A
// command sh starts in the background has SIGINT ignored; the application gets it back.
function writeWrapper(folder) {
  const wrapper = join(folder, "kavrin-wrapper.sh");
  writeFileSync(
    wrapper,
    `#!/bin/sh
env --default-signal=INT "$KAVRIN_E2E_BINARY" "$@" &
child=$!
echo $child > "$KAVRIN_E2E_EXIT_FILE.pid"
trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
wait $child; code=$?
while kill -0 $child 2>/dev/null; do wait $child; code=$?; done
echo $code > "$KAVRIN_E2E_EXIT_FILE.tmp" && mv "$KAVRIN_E2E_EXIT_FILE.tmp" "$KAVRIN_E2E_EXIT_FILE"
`,
  );
  chmodSync(wrapper, 0o755);
  return wrapper;
}

const CALL = `
const [cmd, args, done] = arguments;
window.webkit.messageHandlers.kavrin.postMessage({ cmd, args }).then(done, (e) => done({ err: String(e) }));`;

const LISTEN = `
const [channel, done] = arguments;
if (!window.__e2eEvents) {
  window.__e2eEvents = {};
  // The page's bridge may set its own handler before or after this runs: both get every event.
  let page = window.__kavrinEvent;
  const record = (name, payload) => {
    (window.__e2eEvents[name] ??= []).push(payload);
    return page ? page(name, payload) : Promise.resolve();
  };
  Object.defineProperty(window, "__kavrinEvent", {
    configurable: true,
    get: () => record,
    set: (handler) => {
      page = handler;
    },
  });
}
window.__e2eEvents[channel] ??= [];
window.webkit.messageHandlers.kavrin
  .postMessage({ cmd: "plugin:event|listen", args: { event: channel, handler: 900000 + Object.keys(window.__e2eEvents).length } })
  .then(done, (e) => done({ err: String(e) }));`;

/** Clicks the card of a first start's starter dialog once the main view is shown. */
async function answerStarter(driver, card) {
  const answer = `
    const view = document.querySelector("#root > [data-view]:not(.loading)");
    if (!view) return false;
    document.querySelector('[data-starter="dialog"] [data-starter="${card}"]')?.click();
    return true;`;
  await driver
    .wait(() => driver.executeScript(answer), 15000)
    .catch(() => {
      // A page that never shows its main view is the test's to judge.
    });
}

/**
 * Waits until a script in the main page gives a truthy value and resolves it; on time-out the
 * failure names the script and the last value it gave.
 */
export async function waitFor(app, script, timeout = 5000) {
  let last;
  try {
    await app.driver.wait(async () => (last = await app.driver.executeScript(script)), timeout);
  } catch {
    throw new Error(`waited for ${script}, last saw ${JSON.stringify(last)}`);
  }
  return last;
}

/** Waits until the main window shows its editor, the view a test works in. */
export function editorShown(app, timeout = 15000) {
  return waitFor(app, "return !!document.querySelector('.app .cm-content')", timeout);
}

export async function launch({ dataDir, env = {}, args = [], starter = "empty" } = {}) {
  const binary = process.env.KAVRIN_BINARY;
  if (!binary) throw new Error("KAVRIN_BINARY is not set");
  const work = mkdtempSync(join(tmpdir(), "kavrin-e2e-"));
  dataDir ??= join(work, "data");
  const exitFile = join(work, "exit-code");
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: {
      ...process.env,
      KAVRIN_DATA_DIR: dataDir,
      KAVRIN_E2E_BINARY: binary,
      KAVRIN_E2E_EXIT_FILE: exitFile,
      ...env,
    },
    stdio: ["ignore", "ignore", "inherit"],
  });
  await waitForPort(port, driverProcess);

  const capabilities = new Capabilities();
  capabilities.set("browserName", "kavrin");
  capabilities.set("webkitgtk:browserOptions", {
    binary: writeWrapper(work),
    args: ["--automation", ...args],
  });
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities(capabilities)
    .build();

  if (starter && !existsSync(join(dataDir, "state.json"))) await answerStarter(driver, starter);

  const reply = (cmd, args = {}) => driver.executeAsyncScript(CALL, cmd, args);
  const unwrap = (cmd, answer) => {
    if (answer && typeof answer === "object" && "err" in answer)
      throw new HostError(cmd, answer.err);
    return answer?.ok ?? null;
  };

  const app = {
    driver,
    dataDir,
    /** Calls a command or plugin operation from the main page; resolves its value. */
    async invoke(cmd, args = {}) {
      return unwrap(cmd, await reply(cmd, args));
    },
    /** The raw answer {ok} or {err} of a call from the main page. */
    reply,
    /**
     * Sends a call from the main page without waiting for its answer, for calls that end the
     * application: it leaves the page shortly after the script has returned to the driver.
     */
    send(cmd, args = {}) {
      return driver.executeScript(
        "const [cmd, args] = arguments; setTimeout(() => window.webkit.messageHandlers.kavrin.postMessage({ cmd, args }), 100);",
        cmd,
        args,
      );
    },
    /** Runs an async function body in a window's page ("main" or "quick"); resolves its result. */
    evalIn(window, script) {
      return app.invoke("test:eval", { window, script });
    },
    /** Calls a command or plugin operation from a window's page. */
    async invokeIn(window, cmd, args = {}) {
      const answer = await app.evalIn(
        window,
        `return await window.webkit.messageHandlers.kavrin.postMessage(${JSON.stringify({ cmd, args })});`,
      );
      return unwrap(cmd, answer);
    },
    /** Subscribes the main page to a channel; its events are recorded in arrival order. */
    async listen(channel) {
      unwrap("plugin:event|listen", await driver.executeAsyncScript(LISTEN, channel));
    },
    /** The payloads recorded so far on a channel. */
    events(channel) {
      return driver.executeScript(
        "return (window.__e2eEvents ?? {})[arguments[0]] ?? [];",
        channel,
      );
    },
    /** Waits until at least count payloads arrived on a channel; resolves them. */
    async waitForEvents(channel, count, timeout = 10000) {
      await driver.wait(async () => (await app.events(channel)).length >= count, timeout);
      return app.events(channel);
    },
    /** Resolves the application's exit code once it has ended. */
    async exitCode(timeout = 10000) {
      await driver.wait(async () => existsSync(exitFile), timeout);
      return Number(readFileSync(exitFile, "utf8").trim());
    },
    /** The application's process id. */
    pid() {
      return Number(readFileSync(`${exitFile}.pid`, "utf8"));
    },
    /** Ends the session, the application and the driver. */
    async quit() {
      // Ending the session leaves the application running (its hidden quick window keeps it
      // alive), so it is closed the way a user closes it, and terminated if that fails.
      if (!existsSync(exitFile)) {
        await app.send("test:close", { window: "main" }).catch(() => {});
        await app.exitCode(5000).catch(async () => {
          try {
            process.kill(Number(readFileSync(`${exitFile}.pid`, "utf8")), "SIGTERM");
          } catch {
            // Already gone.
          }
          // Its data folder is removed below: wait until nothing writes there any more.
          await app.exitCode(5000).catch(() => {});
        });
      }
      await driver.quit().catch(() => {});
      driverProcess.kill();
      await new Promise((resolve) => {
        if (driverProcess.exitCode !== null) return resolve();
        driverProcess.once("exit", resolve);
      });
      rmSync(work, { recursive: true, force: true, maxRetries: 5 });
    },
  };
  return app;
}
