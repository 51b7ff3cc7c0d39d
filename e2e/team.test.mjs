// The team workspace end to end: two devices, each with its own data folder and credential
// store, on one shared folder through the host's team folder commands, driven through the team
// dialog of the real window: create, join, approve, grant, share a block, take it over on the
// other device, and remove the member, who then sees that it was removed.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Device } from "./device.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { By } = require("selenium-webdriver");

/** A device with the team dialog. */
class TeamDevice extends Device {
  async openTeam() {
    await this.click(".app-menu-btn");
    await this.click('.main-menu [data-id="team"]');
    await this.find('[data-dialog="team"]');
  }

  team(marker) {
    return `[data-dialog="team"] [data-team="${marker}"]`;
  }

  async type(marker, text) {
    const input = await this.find(this.team(marker));
    await input.clear();
    await input.sendKeys(text);
  }

  /** Waits for the dialog's view (its root marker). */
  view(marker) {
    return this.find(this.team(marker));
  }

  /** Chooses the option of a select by its value. */
  async choose(select, value) {
    await (await select.findElement(By.css(`option[value="${value}"]`))).click();
  }

  async refresh() {
    await this.click(this.team("refresh"));
  }

  /** Waits until the dialog's text holds the text. */
  async shows(text) {
    await this.app.driver
      .wait(async () => (await this.text('[data-dialog="team"]'))?.includes(text), 10000)
      .catch(async (error) => {
        error.message += `; the dialog shows: ${await this.text('[data-dialog="team"]')}`;
        throw error;
      });
  }
}

const block = (id, title, content) => ({ id, kind: "snippet", title, content, version: 1 });
const PLAN = "0f8e2a4c-1111-4222-8333-444455556666";

describe("two devices in one team folder", () => {
  let work, shared, a, b;
  before(() => {
    work = mkdtempSync(join(tmpdir(), "kavrin-e2e-team-"));
    shared = join(work, "Team");
    mkdirSync(shared);
    a = new TeamDevice(work, "a");
    b = new TeamDevice(work, "b");
    const state = (library, tabs = []) => ({
      tabs,
      activeId: tabs[0]?.id ?? "",
      library,
      libFolders: [],
      nodes: [],
    });
    const plan = {
      id: PLAN,
      title: "Plan",
      content: "Write about {{topic}}",
      vars: {},
      anchors: [],
    };
    a.seed(
      state([block("block-greeting", "Greeting", "Hello {{name}}")], [{ ...plan, open: true }]),
    );
    b.seed(state([]));
  });
  after(async () => {
    for (const device of [a, b]) {
      if (device?.app) await device.app.quit();
      await device?.keyring?.stop();
    }
    rmSync(work, { recursive: true, force: true });
  });

  test("the first device creates a team with an area", async () => {
    await a.start();
    await a.openTeam();
    await a.view("setup");
    await a.find(a.team("kc-note"));
    await a.type("team-name", "Writers");
    await a.type("my-name", "Ada");
    a.answer(shared);
    await a.click(a.team("pick"));
    assert.equal(await (await a.find(a.team("root"))).getText(), shared);
    await a.click(a.team("go"));
    await a.view("overview");
    assert.equal(await a.text(a.team("team-title")), "Writers");
    assert.ok(readdirSync(shared).includes("team.json"));

    await a.click(a.team("tab-areas"));
    await a.type("area-name", "Docs");
    await a.click(a.team("area-add"));
    await a.find('[data-dialog="team"] [data-team="area"][data-name="Docs"]');
  });

  test("the second device asks to join and the admin lets it in with read on the area", async () => {
    await b.start();
    await b.openTeam();
    await b.view("setup");
    await b.click(b.team("mode-join"));
    await b.type("my-name", "Bea");
    b.answer(shared);
    await b.click(b.team("pick"));
    await b.find(b.team("root"));
    await b.click(b.team("go"));
    await b.view("waiting");
    const fingerprint = await b.text(b.team("my-fp"));

    await a.refresh();
    await a.click(a.team("tab-members"));
    await a.find(a.team("request"));
    assert.ok((await a.text(a.team("pending"))).includes(fingerprint));
    await a.click(a.team("approve"));
    await a.find('[data-dialog="team"] [data-team="member"][data-name="Bea"]');

    await a.click(a.team("tab-areas"));
    const select = await a.find(`${a.team("area")} [data-team="right"]`);
    await a.choose(select, "read");
    await a.shows("Bea");
    await a.app.driver.wait(async () => (await select.getAttribute("value")) === "read", 10000);

    await b.refresh();
    await b.view("overview");
    assert.equal(await b.text(b.team("team-title")), "Writers");
  });

  test("a block shared on one device is taken into the other's library", async () => {
    await a.click(a.team("tab-blocks"));
    await a.choose(await a.find(a.team("block-pick")), "block-greeting");
    await a.click(a.team("block-put"));
    await a.find('[data-dialog="team"] [data-team="block"][data-title="Greeting"]');

    await b.refresh();
    await b.click(b.team("tab-blocks"));
    await b.find('[data-dialog="team"] [data-team="block"][data-title="Greeting"]');
    assert.equal(await b.text(b.team("block-pick")), null, "a reader cannot put blocks");
    await b.click(b.team("block-adopt"));
    await b.saved((s) =>
      s.library.some((i) => i.title === "Greeting" && i.content === "Hello {{name}}"),
    );
    await b.find(b.team("block-rel"));
    assert.equal(await b.text(b.team("block-rel")), "In library, identical");
  });

  test("a prompt shared on one device opens as a new prompt on the other", async () => {
    await a.click(a.team("tab-prompts"));
    await a.choose(await a.find(a.team("prompt-pick")), PLAN);
    await a.click(a.team("prompt-put"));
    await a.find('[data-dialog="team"] [data-team="prompt"][data-title="Plan"]');

    await b.refresh();
    await b.click(b.team("tab-prompts"));
    await b.find('[data-dialog="team"] [data-team="prompt"][data-title="Plan"]');
    await b.click(b.team("prompt-adopt"));
    await b.saved((s) =>
      s.tabs.some((t) => t.title === "Plan" && t.content === "Write about {{topic}}"),
    );
    assert.equal(await b.text(b.team("prompt-rel")), "You have it, identical");
  });

  test("a removed member sees that it was removed", async () => {
    await a.click(a.team("tab-members"));
    a.answer("Yes");
    const bea = await a.find('[data-dialog="team"] [data-team="member"][data-name="Bea"]');
    await (await bea.findElement(By.css('[data-team="remove"]'))).click();
    await a.app.driver.wait(
      async () => !(await a.text('[data-dialog="team"] [data-team="member"][data-name="Bea"]')),
      10000,
    );
    await b.refresh();
    await b.view("removed");
    await b.click(b.team("leave"));
    await b.view("setup");
  });
});
