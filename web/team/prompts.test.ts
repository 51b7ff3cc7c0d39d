import { describe, expect, it } from "vitest";
import { createDocStore, type Tab } from "../store";
import { createTeamArea, putContent, unwrapMyKeys } from "./areas";
import { generateIdentity } from "./crypto";
import { memoryFolder } from "./memory_folder";
import {
  parseTeamPrompt,
  putTeamPrompt,
  readTeamPrompts,
  replacePromptTab,
  samePrompt,
  teamPromptText,
  type TeamPrompt,
} from "./prompts";
import { writeGenesis } from "./records";
import { replayTeam } from "./replay";

const tr = (key: string) => (key === "common.untitled" ? "Untitled" : key);
const TAB = "tab-0001-abcdef";
const picture = "data:image/png;base64,AAAA";

function tab(fields: Partial<Tab> = {}): Tab {
  return {
    id: TAB,
    title: "Plan",
    content: "Write {{topic}}",
    vars: { topic: "sync" },
    anchors: [
      { id: "img", from: 0, to: 5 },
      {
        id: "link",
        from: 6,
        to: 9,
        ref: { kind: "block", srcId: "b", title: "B", rev: "1", base: "x" },
      },
    ],
    ...fields,
  };
}

const item = (text: string, id = `p-${TAB}`) => ({ id, text, author: "someone" });

describe("prompt item texts", () => {
  it("writes the shown title, the image anchors with pictures, and the revision", () => {
    const text = teamPromptText(tab(), { img: picture, other: "x" }, `p-${TAB}`, 3, tr);
    expect(JSON.parse(text)).toEqual({
      format: "kavrin",
      version: 1,
      id: TAB,
      title: "Plan",
      content: "Write {{topic}}",
      vars: { topic: "sync" },
      anchors: [{ id: "img", from: 0, to: 5 }],
      images: { img: picture },
      rev: 3,
    });
    const automatic = teamPromptText(tab({ autoTitle: true }), undefined, `p-${TAB}`, 1, tr);
    expect(JSON.parse(automatic)).toMatchObject({ title: "Untitled", anchors: [], images: {} });
    // Under an item taken over from another tab, the item's own id is written.
    expect(JSON.parse(teamPromptText(tab(), undefined, "p-other-id-123", 1, tr)).id).toBe(
      "other-id-123",
    );
  });

  it("refuses a bad title and a prompt that is too large", () => {
    for (const title of ["  ", "a <b>", "x>", "t".repeat(201)]) {
      expect(() => teamPromptText(tab({ title }), undefined, `p-${TAB}`, 1, tr)).toThrow(
        "team.prompts.badTitle",
      );
    }
    const big = { img: "data:image/png;base64," + "A".repeat(200_000) };
    expect(() => teamPromptText(tab(), big, `p-${TAB}`, 1, tr)).toThrow("team.prompts.tooBig");
  });

  it("reads a prompt item with its checks", () => {
    const text = (fields: Record<string, unknown>) =>
      JSON.stringify({
        format: "kavrin",
        version: 1,
        id: TAB,
        title: "Plan",
        content: "a\u0000b",
        vars: {},
        anchors: [],
        images: {},
        rev: 4,
        ...fields,
      });
    expect(parseTeamPrompt(item(text({})))).toMatchObject({ content: "ab", rev: 4, title: "Plan" });
    const cases: [string, Record<string, unknown>, string | null, number?][] = [
      ["rev 0 reads as 1", { rev: 0 }, "Plan", 1],
      ["rev 100000 reads as 1", { rev: 100_000 }, "Plan", 1],
      ["control characters in the title", { title: " Pl\u0001\u0002an\n" }, "Pl an", 4],
      ["an id other than the item's", { id: "another-tab-01" }, null],
      ["an id too short", { id: "short" }, null],
      ["angle brackets", { title: "<x>" }, null],
      ["a newer file", { version: 2 }, null],
      ["another format", { format: "other" }, null],
    ];
    for (const [name, fields, title, rev] of cases) {
      const parsed = parseTeamPrompt(item(text(fields)));
      expect([name, parsed?.title ?? null, parsed?.rev]).toEqual([
        name,
        title,
        title === null ? undefined : rev,
      ]);
    }
    expect(parseTeamPrompt(item(text({}), "block-0001"))).toBeNull();
    expect(parseTeamPrompt(item(text({ content: "x".repeat(200_000) })))).toBeNull();
  });

  it("compares title, text, variables by name and image anchors only", () => {
    const a = { title: "T", content: "c", vars: { b: "2", a: "1" }, anchors: tab().anchors };
    expect(samePrompt(a, { ...a, vars: { a: "1", b: "2" }, anchors: [tab().anchors[0]] })).toBe(
      true,
    );
    expect(samePrompt(a, { ...a, content: "d" })).toBe(false);
    expect(samePrompt(a, { ...a, vars: { a: "1" } })).toBe(false);
    expect(samePrompt(a, { ...a, anchors: [] })).toBe(false);
  });
});

describe("shared prompts", () => {
  it("writes a prompt once, counts its revision on, and starts again after a deletion", async () => {
    const founder = await generateIdentity();
    const folder = memoryFolder();
    await writeGenesis(folder, founder, "Team", "team-1", "F");
    const actor = { folder, me: founder, founder: founder.id };
    await createTeamArea(actor, { id: "area-1", name: "A" });
    const prompts = async () => {
      const view = (await replayTeam(folder))!;
      return (await readTeamPrompts(view, await unwrapMyKeys(view, founder), founder.id))["area-1"];
    };
    const id = `p-${TAB}`;
    expect(await putTeamPrompt(actor, "area-1", tab(), undefined, id, null, tr)).toBe("created");
    let [shared] = await prompts();
    expect(shared).toMatchObject({ id, title: "Plan", rev: 1 });
    const files = folder.files.size;
    expect(await putTeamPrompt(actor, "area-1", tab(), undefined, id, shared, tr)).toBe("same");
    expect(folder.files.size).toBe(files);
    const changed = tab({ content: "Write more" });
    expect(await putTeamPrompt(actor, "area-1", changed, undefined, id, shared, tr)).toBe(
      "updated",
    );
    [shared] = await prompts();
    expect(shared.rev).toBe(2);
    await putContent(actor, "area-1", id, null);
    expect(await prompts()).toEqual([]);
    expect(await putTeamPrompt(actor, "area-1", changed, undefined, id, null, tr)).toBe("created");
    expect((await prompts())[0].rev).toBe(1);
  });

  it("replaces a tab in place and makes its editor reload", () => {
    const docs = createDocStore(async () => {});
    const tabId = docs.getState().addTab({ title: "Mine", content: "old", autoTitle: true });
    const prompt: TeamPrompt = {
      id: "p-x",
      title: "Team",
      content: "new",
      vars: { a: "1" },
      anchors: [{ id: "img", from: 0, to: 3 }],
      images: { img: picture },
      rev: 2,
      author: "a",
    };
    replacePromptTab(docs, tabId, prompt);
    const s = docs.getState();
    expect(s.tabs.find((x) => x.id === tabId)).toMatchObject({
      title: "Team",
      content: "new",
      vars: { a: "1" },
    });
    expect(s.tabs.find((x) => x.id === tabId)?.autoTitle).toBeUndefined();
    expect(s.images[tabId]).toEqual({ img: picture });
    expect(s.rev[tabId]).toBe(1);
  });
});
