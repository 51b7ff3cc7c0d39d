// Runs the host's page scripts in jsdom with a recording host channel.
// usage: node page_scripts.mjs DIALOG_SCRIPT OPENER_SCRIPT WEB_DIR
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import assert from "node:assert/strict";

const [dialogFile, openerFile, webDir] = process.argv.slice(2);
const { JSDOM } = createRequire(`${webDir}/package.json`)("jsdom");

function page(script, reply = { ok: null }) {
  const dom = new JSDOM("<!doctype html><body></body>", { runScripts: "outside-only", url: "https://page.invalid/" });
  const sent = [];
  dom.window.webkit = {
    messageHandlers: {
      kavrin: {
        postMessage(message) {
          sent.push(JSON.parse(JSON.stringify(message))); // out of the page's realm
          return Promise.resolve(typeof reply === "function" ? reply(message) : reply);
        },
      },
    },
  };
  dom.window.eval(script);
  return { window: dom.window, document: dom.window.document, sent };
}

// ---- dialog script -------------------------------------------------------------------------
{
  const { window, sent } = page(readFileSync(dialogFile, "utf8"), (m) => ({ ok: m.args.buttons === "ok" ? "Ok" : "Cancel" }));
  assert.equal(await window.alert("Hallo"), undefined);
  assert.deepEqual(sent[0], { cmd: "plugin:dialog|message", args: { message: "Hallo", buttons: "ok", kind: "info" } });
  assert.equal(await window.confirm("Sicher?"), false);
  assert.equal(sent[1].args.buttons, "okCancel");
}
{
  const { window } = page(readFileSync(dialogFile, "utf8"), { ok: "Ok" });
  assert.equal(await window.confirm("Sicher?"), true);
}

// ---- opener script -------------------------------------------------------------------------
const opener = readFileSync(openerFile, "utf8");
const cases = [
  { href: "https://kavrin.app/", target: "_blank", opens: true },
  { href: "https://kavrin.app/", opens: false },
  { href: "https://kavrin.app/", init: { ctrlKey: true }, opens: true },
  { href: "http://kavrin.app/x", init: { shiftKey: true }, opens: true },
  { href: "mailto:team@kavrin.app", target: "_blank", opens: true },
  { href: "tel:+4930", target: "_blank", opens: true },
  { href: "https://kavrin.app/", target: "_blank", init: { altKey: true }, opens: false },
  { href: "https://kavrin.app/", target: "_blank", init: { metaKey: true }, opens: false },
  { href: "https://kavrin.app/", target: "_blank", init: { button: 1 }, opens: false },
  { href: "ftp://kavrin.app/", target: "_blank", opens: false },
  { href: "javascript:void 0", target: "_blank", opens: false },
  { href: "https://kavrin.app/", target: "_blank", handled: true, opens: false },
  { href: "https://kavrin.app/inner", target: "_blank", inner: true, opens: true },
];
for (const c of cases) {
  const { window, document, sent } = page(opener);
  const link = document.createElement("a");
  link.href = c.href;
  if (c.target) link.target = c.target;
  const span = document.createElement("span");
  link.appendChild(span);
  document.body.appendChild(link);
  if (c.handled) link.addEventListener("click", (e) => e.preventDefault());
  let preventedByScript = false;
  window.addEventListener("click", (e) => {
    preventedByScript = e.defaultPrevented && !c.handled;
    e.preventDefault(); // after the script's listener: keeps jsdom from navigating
  });
  const event = new window.MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...c.init });
  (c.inner ? span : link).dispatchEvent(event);
  const label = JSON.stringify(c);
  if (c.opens) {
    assert.deepEqual(sent, [{ cmd: "plugin:opener|open_url", args: { url: link.href } }], label);
    assert.equal(preventedByScript, true, label);
  } else {
    assert.deepEqual(sent, [], label);
  }
}
console.log("page scripts ok");
