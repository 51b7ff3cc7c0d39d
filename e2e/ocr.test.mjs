// Text recognition in the real window: pictures pasted or dropped into the prompt stand as a
// placeholder while the engine (served from the embedded /ocr/ files) reads them, then their
// text takes its place with the picture drawn above it and stored as WebP; text rendered in
// each of the five interface languages comes back with that language's letters.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { after, before, test } from "node:test";
import { editorShown, launch } from "./harness.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By, Key } = require("selenium-webdriver");

const PLACEHOLDER = "(Text wird erkannt …)";
let app;

before(async () => {
  app = await launch();
  await editorShown(app);
  await app.driver.manage().setTimeouts({ script: 60000 });
});
after(() => app?.quit());

// Draws lines of text (none: a blank picture) in the page and keeps the PNG file under a name.
const RENDER = `
const [name, lines, width] = arguments;
const canvas = document.createElement("canvas");
canvas.width = width;
canvas.height = 60 + Math.max(1, lines.length) * 56;
const g = canvas.getContext("2d");
g.fillStyle = "#fff";
g.fillRect(0, 0, canvas.width, canvas.height);
g.fillStyle = "#111";
g.font = "36px 'DejaVu Sans', sans-serif";
g.textBaseline = "top";
lines.forEach((line, i) => g.fillText(line, 30, 30 + i * 56));
const blob = await new Promise((r) => canvas.toBlob(r, "image/png"));
window.__ocrFiles ??= {};
window.__ocrFiles[name] = new File([blob], name + ".png", { type: "image/png" });
return true;`;

async function render(name, lines, width = 1000) {
  await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; (async () => { ${RENDER} })().then(done, (e) => done(String(e)));`,
    name,
    lines,
    width,
  );
}

/** Pastes or drops the named pictures (and text beside them) at the editor's selection. */
function transfer(kind, names, text = null) {
  return app.driver.executeScript(
    `const [kind, names, text] = arguments;
    const data = new DataTransfer();
    for (const name of names) data.items.add(window.__ocrFiles[name]);
    if (text !== null) data.setData("text/plain", text);
    const init = { bubbles: true, cancelable: true };
    const event = kind === "paste"
      ? new ClipboardEvent("paste", { ...init, clipboardData: data })
      : new DragEvent("drop", { ...init, dataTransfer: data, clientX: 5, clientY: 5 });
    const handled = !document.querySelector(".cm-content").dispatchEvent(event);
    return { handled, text: window.__kavrinAutomation.editor().state.doc.toString() };`,
    kind,
    names,
    text,
  );
}

const editorText = () =>
  app.driver.executeScript("return window.__kavrinAutomation.editor().state.doc.toString()");

async function untilRecognised(timeout = 60000) {
  let text = "";
  await app.driver.wait(async () => !(text = await editorText()).includes(PLACEHOLDER), timeout);
  return text;
}

/** A fresh empty prompt with the cursor in it. */
async function freshPrompt() {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
  await app.driver.wait(async () => (await editorText()) === "", 5000);
  await (await app.driver.findElement(By.css(".cm-content"))).click();
}

async function setLanguage(lang) {
  await (await app.driver.findElement(By.css(".app-menu-btn"))).click();
  await (await app.driver.findElement(By.css('.main-menu [data-id="settings"]'))).click();
  await (
    await app.driver.findElement(By.css(`[data-setting="language"] [data-value="${lang}"]`))
  ).click();
  await app.driver.wait(
    async () => (await app.driver.executeScript("return document.documentElement.lang")) === lang,
    3000,
  );
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
}

const words = (text) => text.toLowerCase().match(/[\p{L}\d]+/gu) ?? [];

test("a pasted screenshot: placeholder, busy count, its text, its picture stored as WebP", async () => {
  await render("error", ["Error 503: service unavailable", "Please try again later"], 1800);
  await freshPrompt();
  await app.driver.actions().sendKeys("Before after").perform();
  await app.driver.actions().sendKeys(Key.ARROW_LEFT.repeat(5)).perform();
  const pasted = await transfer("paste", ["error"], "text beside the picture");
  assert.equal(pasted.handled, true);
  assert.equal(pasted.text, `Before \n${PLACEHOLDER}\nafter`);
  await app.driver.wait(
    () => app.driver.executeScript("return !!document.querySelector('.panel-ocr, .rail-ocr')"),
    5000,
  );
  const text = await untilRecognised();
  assert.equal(text, "Before \nError 503: service unavailable\nPlease try again later\nafter");
  assert.equal(
    await app.driver.executeScript("return !!document.querySelector('.panel-ocr, .rail-ocr')"),
    false,
  );
  // The picture is drawn above the text, scaled to 1600 pixels and WebP-encoded.
  const picture = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const img = document.querySelector(".img-block img");
    if (!img) return done(null);
    const probe = new Image();
    probe.onload = () => done({ src: img.src.slice(0, 23), width: probe.naturalWidth });
    probe.onerror = () => done({ src: img.src.slice(0, 23), width: -1 });
    probe.src = img.src;`);
  assert.deepEqual(picture, { src: "data:image/webp;base64,", width: 1600 });
  // It is saved with the other pictures.
  await app.driver.wait(async () => {
    try {
      const images = JSON.parse(readFileSync(join(app.dataDir, "images.json"), "utf8")).state;
      return Object.values(images).some((pictures) =>
        Object.values(pictures).some((url) => url.startsWith("data:image/webp;base64,")),
      );
    } catch {
      return false;
    }
  }, 5000);
});

test("two dropped pictures stand on two lines; one without text says so; other files are left alone", async () => {
  await render("hello", ["Hello from the second line"]);
  await render("blank", []);
  await freshPrompt();
  const dropped = await transfer("drop", ["hello", "blank"]);
  assert.equal(dropped.handled, true);
  assert.equal(dropped.text, `${PLACEHOLDER}\n${PLACEHOLDER}\n`);
  assert.equal(await untilRecognised(), "Hello from the second line\n(kein Text erkannt)\n");
  assert.equal(
    await app.driver.executeScript("return document.querySelectorAll('.img-block').length"),
    2,
  );
  // A drop of a file that is no picture is the editor's own business.
  const other = await app.driver.executeScript(`
    const data = new DataTransfer();
    data.items.add(new File(["notes"], "notes.txt", { type: "text/plain" }));
    const event = new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data });
    document.querySelector(".cm-content").dispatchEvent(event);
    return window.__kavrinAutomation.editor().state.doc.toString();`);
  assert.ok(!other.includes(PLACEHOLDER));
});

// Each sentence other than the English one is misread without its language's trained data
// (the engine alone with eng+deu drops its accents), so the language key is under test too.
const SAMPLES = [
  ["en", "The quick brown fox jumps over the lazy dog"],
  ["de", "Größere Übungen für schöne Straßen"],
  ["fr", "Ça déçoit, à côté du garçon"],
  ["es", "El niño pequeño llegará mañana con su señora"],
  ["it", "La città è più bella così"],
];

for (const [lang, sentence] of SAMPLES) {
  test(`text rendered in ${lang} comes back with the interface in ${lang}`, async () => {
    await setLanguage(lang);
    await render(`sample-${lang}`, [sentence]);
    await freshPrompt();
    await transfer("paste", [`sample-${lang}`]);
    const text = await untilRecognised();
    assert.deepEqual(words(text), words(sentence), text);
  });
}
