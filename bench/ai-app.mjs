// What the AI benchmarks of the running application share: a data folder holding one empty
// prompt, and the application pointed at the benchmark's own provider.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** A new data folder whose store holds one empty, open prompt. */
export function onePromptStore(prefix) {
  const dataDir = mkdtempSync(join(tmpdir(), prefix));
  const tab = { id: "t1", title: "Bench", content: "", vars: {}, anchors: [] };
  writeFileSync(
    join(dataDir, "state.json"),
    JSON.stringify({
      state: { tabs: [tab], activeId: "t1", library: [], libFolders: [], nodes: [] },
    }),
  );
  return dataDir;
}

/** Sets the AI settings to a custom provider at url and reloads the page until it is ready. */
export async function useProvider(app, waitFor, url) {
  await app.driver.executeScript(
    `localStorage.setItem('kv.ai', JSON.stringify({ provider: 'custom', url: arguments[0], model: 'bench', per: {} }));`,
    url,
  );
  await app.driver.navigate().refresh();
  await waitFor(app, "return !!document.querySelector('.app .cm-content')", 30000);
}

/** Opens the AI dialog of the prompt and types a request into it. */
export async function openDialog(app, waitFor) {
  const { driver } = app;
  await driver.executeScript("document.querySelector('.editor-bar [data-act=\"ai\"]').click()");
  await waitFor(app, "return !!document.querySelector('[data-ai=\"request\"]')");
  await driver.findElement({ css: '[data-ai="request"]' }).sendKeys("stream");
}
