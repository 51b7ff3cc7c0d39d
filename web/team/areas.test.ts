import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../store";
import {
  admitMember,
  blockRelation,
  createTeamArea,
  maxKeyGen,
  newestKey,
  openItem,
  parseTeamBlock,
  putContent,
  putTeamBlock,
  readAreaItems,
  readTeamBlocks,
  removeTeamGroup,
  removeTeamMember,
  setGrant,
  setMemberAdmin,
  shareKeysWith,
  unwrapMyKeys,
  writeGroup,
  ERR_NO_KEY,
  type TeamActor,
} from "./areas";
import { publicIdentity, sealContent, type UnlockedIdentity } from "./crypto";
import type { MemoryFolder } from "./memory_folder";
import { replayTeam } from "./replay";
import { identities, newTeam, writeEntry } from "./test_support";

const AREA = "area-1";

interface Team {
  folder: MemoryFolder;
  founder: UnlockedIdentity;
  a: UnlockedIdentity;
  b: UnlockedIdentity;
  as(me: UnlockedIdentity): TeamActor;
}

/** A team of the founder and two members a and b, and one area. */
async function team(): Promise<Team> {
  const [founder, a, b] = await identities(3);
  const { folder } = await newTeam(founder);
  const as = (me: UnlockedIdentity): TeamActor => ({ folder, me, founder: founder.id });
  for (const [member, name] of [
    [a, "A"],
    [b, "B"],
  ] as const) {
    await admitMember(as(founder), { identity: publicIdentity(member), name, at: 1 }, false);
  }
  await createTeamArea(as(founder), { id: AREA, name: "Area" });
  return { folder, founder, a, b, as };
}

const view = async (t: Team) => (await replayTeam(t.folder, t.founder.id))!;

/** What the member can open of the item, with the keys it holds now. */
async function opens(t: Team, member: UnlockedIdentity, itemId: string): Promise<string | null> {
  const v = await view(t);
  const item = v.content[AREA]?.[itemId];
  return item ? openItem(await unwrapMyKeys(v, member), AREA, item.sealed) : null;
}

const block = (id: string, title: string, content: string, version = 1): LibraryItem => ({
  id,
  kind: "snippet",
  title,
  content,
  version,
});

describe("areas and their keys", () => {
  it("gives a new area generation 1 wrapped for every admin in one keys entry", async () => {
    const [founder] = await identities(1);
    const { folder } = await newTeam(founder);
    const actor = { folder, me: founder, founder: founder.id };
    const key = await createTeamArea(actor, { id: AREA, name: "Area" });
    const v = (await replayTeam(folder))!;
    expect(key.gen).toBe(1);
    expect(v.team.areas).toEqual([{ id: AREA, name: "Area", noExport: false }]);
    expect(v.keys.map((w) => [w.to, w.areaId, w.gen])).toEqual([[founder.id, AREA, 1]]);
    const kinds = [...folder.files.keys()].filter((p) => p.startsWith("log/")).length;
    expect(kinds).toBe(2);
  });

  type Change = (t: Team) => Promise<void>;
  const readGrant =
    (who: "a" | "b"): Change =>
    (t) =>
      setGrant(t.as(t.founder), AREA, { kind: "member", id: t[who].id }, "read");
  const rotations: { name: string; setup?: Change; change: Change; rotates: boolean }[] = [
    {
      name: "revoking a member's only grant",
      setup: readGrant("a"),
      change: (t) => setGrant(t.as(t.founder), AREA, { kind: "member", id: t.a.id }, null),
      rotates: true,
    },
    {
      name: "removing the group whose grant was its only access",
      setup: async (t) => {
        await writeGroup(t.as(t.founder), { id: "g", name: "G", memberIds: [t.a.id] });
        await setGrant(t.as(t.founder), AREA, { kind: "group", id: "g" }, "read");
      },
      change: (t) => removeTeamGroup(t.as(t.founder), "g"),
      rotates: true,
    },
    {
      name: "saving its group without it",
      setup: async (t) => {
        await writeGroup(t.as(t.founder), { id: "g", name: "G", memberIds: [t.a.id, t.b.id] });
        await setGrant(t.as(t.founder), AREA, { kind: "group", id: "g" }, "edit");
      },
      change: (t) => writeGroup(t.as(t.founder), { id: "g", name: "G", memberIds: [t.b.id] }),
      rotates: true,
    },
    {
      name: "removing the member",
      setup: readGrant("a"),
      change: (t) => removeTeamMember(t.as(t.founder), t.a.id),
      rotates: true,
    },
    {
      name: "taking its admin flag away",
      setup: (t) => setMemberAdmin(t.as(t.founder), t.a.id, true),
      change: (t) => setMemberAdmin(t.as(t.founder), t.a.id, false),
      rotates: true,
    },
    {
      name: "raising its right",
      setup: readGrant("a"),
      change: (t) => setGrant(t.as(t.founder), AREA, { kind: "member", id: t.a.id }, "edit"),
      rotates: false,
    },
    {
      name: "a grant to another member",
      setup: readGrant("a"),
      change: readGrant("b"),
      rotates: false,
    },
  ];
  for (const c of rotations) {
    it(`${c.name} ${c.rotates ? "gives a new generation" : "gives none"}`, async () => {
      const t = await team();
      await c.setup?.(t);
      await putContent(t.as(t.founder), AREA, "before", "written before");
      expect(await opens(t, t.a, "before")).toBe("written before");
      const gen = maxKeyGen(await view(t), AREA);
      await c.change(t);
      expect(maxKeyGen(await view(t), AREA)).toBe(c.rotates ? gen + 1 : gen);
      await putContent(t.as(t.founder), AREA, "after", "written after");
      expect(await opens(t, t.founder, "after")).toBe("written after");
      expect(await opens(t, t.a, "after")).toBe(c.rotates ? null : "written after");
      // What was sealed before stays readable to whoever holds its generation.
      expect(await opens(t, t.a, "before")).toBe("written before");
    });
  }

  it("hands a new reader every generation it lacks, and nothing the second time", async () => {
    const t = await team();
    for (let i = 0; i < 2; i++) {
      await setGrant(t.as(t.founder), AREA, { kind: "member", id: t.b.id }, "read");
      await setGrant(t.as(t.founder), AREA, { kind: "member", id: t.b.id }, null);
    }
    expect(maxKeyGen(await view(t), AREA)).toBe(3);
    const before = (await view(t)).keys.length;
    await setGrant(t.as(t.founder), AREA, { kind: "member", id: t.a.id }, "read");
    const v = await view(t);
    const toA = v.keys.filter((w) => w.to === t.a.id).map((w) => w.gen);
    expect(toA.sort()).toEqual([1, 2, 3]);
    expect(v.keys.length - before).toBe(3);
    expect(await shareKeysWith(t.as(t.founder), t.a.id)).toBe(0);
  });

  it("refuses to write into an area whose key the writer does not hold", async () => {
    const t = await team();
    await setGrant(t.as(t.founder), AREA, { kind: "member", id: t.a.id }, "edit");
    // The grant handed out the keys; a second area created by hand has none for a.
    await writeEntry(t.folder, t.founder, "area-create", { area: { id: "bare", name: "Bare" } });
    await writeEntry(t.folder, t.founder, "grant-set", {
      areaId: "bare",
      subject: { kind: "member", id: t.a.id },
      right: "edit",
    });
    await expect(putContent(t.as(t.a), "bare", "x", "text")).rejects.toThrow(ERR_NO_KEY);
    await putContent(t.as(t.a), AREA, "x", "text");
    expect(await opens(t, t.founder, "x")).toBe("text");
  });

  it("opens an item sealed with either of two keys of one generation", async () => {
    const t = await team();
    const v = await view(t);
    const [key] = await unwrapMyKeys(v, t.founder);
    const twin = { ...key, key: "A".repeat(42) + "E" };
    const sealed = await sealContent(twin, "from the other manager");
    expect(await openItem([key, twin], AREA, sealed)).toBe("from the other manager");
    expect(await openItem([key], AREA, sealed)).toBeNull();
    expect(newestKey([key, twin], AREA)).toBe(key);
  });
});

describe("shared blocks", () => {
  it("writes a block once, skips an unchanged one and counts the version on", async () => {
    const t = await team();
    const actor = t.as(t.founder);
    const ring = async () => unwrapMyKeys(await view(t), t.founder);
    const blocks = async () =>
      (await readTeamBlocks(await view(t), await ring(), t.founder.id))[AREA];

    expect(await putTeamBlock(actor, AREA, block("block-b1", "Greeting", "Hello"), null)).toBe(
      "created",
    );
    let [shared] = await blocks();
    expect(shared.doc).toEqual({
      v: 1,
      kind: "snippet",
      id: "block-b1",
      title: "Greeting",
      content: "Hello",
      version: 1,
    });
    const entries = t.folder.files.size;
    expect(await putTeamBlock(actor, AREA, block("block-b1", "Greeting", "Hello"), shared)).toBe(
      "same",
    );
    expect(t.folder.files.size).toBe(entries);

    await putContent(actor, AREA, "block-b1", JSON.stringify({ ...shared.doc, version: 5 }));
    [shared] = await blocks();
    expect(await putTeamBlock(actor, AREA, block("block-b1", "Greeting", "Hi", 2), shared)).toBe(
      "updated",
    );
    [shared] = await blocks();
    expect(shared.doc.version).toBe(6);

    await putContent(actor, AREA, "block-b1", null);
    expect(await blocks()).toEqual([]);
    expect(await putTeamBlock(actor, AREA, block("block-b1", "Greeting", "Hi", 2), null)).toBe(
      "created",
    );
  });

  it("lists only blocks that validate under their own id, by title", async () => {
    const t = await team();
    const actor = t.as(t.founder);
    const text = (id: string, title: string) =>
      JSON.stringify({ v: 1, kind: "snippet", id, title, content: "c", version: 1 });
    await putContent(actor, AREA, "block-zz", text("block-zz", "Alpha"));
    await putContent(actor, AREA, "block-yy", text("block-yy", "Beta"));
    await putContent(actor, AREA, "block-xx", text("block-other", "Mismatch"));
    await putContent(actor, AREA, "block-ww", "not json");
    await putContent(actor, AREA, "p-abcdefgh", text("p-abcdefgh", "A prompt id"));
    const v = await view(t);
    const ring = await unwrapMyKeys(v, t.founder);
    expect((await readAreaItems(v, ring, AREA)).map((i) => i.id)).toEqual([
      "block-ww",
      "block-xx",
      "block-yy",
      "block-zz",
      "p-abcdefgh",
    ]);
    const titles = (await readTeamBlocks(v, ring, t.founder.id))[AREA].map((b) => b.doc.title);
    expect(titles).toEqual(["Alpha", "Beta"]);
    expect(parseTeamBlock({ id: "w", text: "{}", author: "x" })).toBeNull();
    // A reader without rights on the area gets no list for it.
    expect(await readTeamBlocks(v, await unwrapMyKeys(v, t.a), t.a.id)).toEqual({});
  });

  it("relates a team block to the library item it came from", () => {
    const payload = {
      v: 1 as const,
      kind: "snippet" as const,
      id: "shared-1",
      title: "T",
      content: "c",
      version: 1,
    };
    const cases: [LibraryItem[], string][] = [
      [[], "new"],
      [[block("shared-1", "T", "c")], "same"],
      [[{ ...block("mine", "T", "c"), origin: "shared-1" }], "same"],
      [[block("shared-1", "T", "changed")], "differs"],
      [[block("shared-1", "Other title", "c")], "differs"],
    ];
    for (const [library, relation] of cases) {
      expect(blockRelation(library, payload).relation).toBe(relation);
    }
  });
});
