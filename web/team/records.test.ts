import { describe, expect, it } from "vitest";
import { generateIdentity, publicIdentity, signRecord } from "./crypto";
import { appendEntry } from "./append";
import { replayTeam } from "./replay";
import { memoryFolder } from "./memory_folder";
import {
  fileHash,
  readAuthorLog,
  readGenesis,
  readJoinRequests,
  recordText,
  writeGenesis,
  writeJoinRequest,
  type LogRejection,
} from "./records";
import { identities, newTeam, writeEntry } from "./test_support";

const BROKEN = "Eintrag beschädigt oder Kette unterbrochen";
const GAP = "Lücke im Protokoll";

describe("genesis", () => {
  it("is written once and read back only when valid and signed by its creator", async () => {
    const { folder, founder } = await newTeam();
    const genesis = await readGenesis(folder);
    expect(genesis).toMatchObject({
      teamId: "team-1",
      name: "Team",
      creator: publicIdentity(founder),
      creatorName: "Founder",
    });
    expect(Object.keys(genesis!)).toEqual([
      "teamId",
      "name",
      "creator",
      "creatorName",
      "createdAt",
    ]);
    await expect(writeGenesis(folder, founder, "Again", "team-2")).rejects.toBe(
      "Datei existiert schon",
    );
    expect(await readGenesis(memoryFolder())).toBeNull();
  });

  it.each([
    ["teamId empty", { teamId: "" }],
    ["name of 201 characters", { name: "n".repeat(201) }],
    ["creatorName empty", { creatorName: "" }],
    ["creator not an identity", { creator: "x" }],
  ])("is null with %s", async (_name, change) => {
    const founder = await generateIdentity();
    const body = {
      teamId: "t",
      name: "Team",
      creator: publicIdentity(founder),
      createdAt: 1,
      ...change,
    };
    const folder = memoryFolder();
    folder.files.set("team.json", recordText(await signRecord(founder, body)));
    expect(await readGenesis(folder)).toBeNull();
  });

  it("is null when signed by someone else or tampered with", async () => {
    const [founder, other] = await identities(2);
    const body = { teamId: "t", name: "Team", creator: publicIdentity(founder), createdAt: 1 };
    const foreign = await signRecord(other, body);
    const folder = memoryFolder();
    folder.files.set("team.json", recordText({ ...foreign, author: founder.id }));
    expect(await readGenesis(folder)).toBeNull();
    const own = await signRecord(founder, body);
    folder.files.set(
      "team.json",
      recordText({ ...own, payload: own.payload.replace("Team", "Tean") }),
    );
    expect(await readGenesis(folder)).toBeNull();
    folder.files.set("team.json", "{not json");
    expect(await readGenesis(folder)).toBeNull();
  });
});

describe("join requests", () => {
  it("lists valid waiting requests oldest first and skips the rest", async () => {
    const { folder, founder } = await newTeam();
    const [a, b, c, d, member] = await identities(5);
    const write = async (who: typeof a, name: string, at: number, file = who.id) => {
      const body = { identity: publicIdentity(who), name, at };
      folder.files.set(`join/${file}.json`, recordText(await signRecord(who, body)));
    };
    await write(a, "Anna", 30);
    await write(b, "Ben", 10);
    await write(c, "Carl", 20, d.id); // file name of another identity
    await write(d, "x".repeat(201), 5);
    await write(member, "Already in", 1);
    folder.files.set(`join/${c.id}.json.bak`, "{}");
    const view = { team: { members: [{ id: founder.id }, { id: member.id }] } };
    const listed = await readJoinRequests(folder, view);
    expect(listed.map((r) => r.name)).toEqual(["Ben", "Anna"]);

    await writeJoinRequest(folder, c, "  Carl  ");
    expect((await readJoinRequests(folder, view)).map((r) => r.name)).toEqual([
      "Ben",
      "Anna",
      "Carl",
    ]);
    await expect(writeJoinRequest(folder, d, "   ")).rejects.toThrow("Name fehlt oder ist zu lang");
    await expect(writeJoinRequest(folder, d, "y".repeat(201))).rejects.toThrow(
      "Name fehlt oder ist zu lang",
    );
  });
});

describe("log walk", () => {
  type Setup = (
    f: Awaited<ReturnType<typeof newTeam>>["folder"],
    me: Awaited<ReturnType<typeof generateIdentity>>,
  ) => Promise<void>;
  const three: Setup = async (folder, me) => {
    for (let i = 0; i < 3; i++) await writeEntry(folder, me, "lease-set", { hours: i + 1 });
  };
  const path = (me: { id: string }, name: string) => `log/${me.id}/${name}`;
  const cases: [string, Setup, number, LogRejection["reason"] | null, number?][] = [
    ["a whole chain", three, 3, null],
    [
      "files 1, 2 and 4",
      async (folder, me) => {
        await three(folder, me);
        await writeEntry(folder, me, "lease-set", { hours: 4 });
        folder.files.delete(path(me, "00000003.json"));
      },
      2,
      GAP,
      3,
    ],
    [
      "a stray 00000000.json in front",
      async (folder, me) => {
        await three(folder, me);
        folder.files.set(path(me, "00000000.json"), "x");
      },
      0,
      GAP,
      1,
    ],
    [
      "entry 1 signed for another author",
      async (folder, me) => {
        const other = await generateIdentity();
        const body = { seq: 1, prev: null, deps: {}, kind: "x", data: null, at: 1 };
        folder.files.set(path(me, "00000001.json"), recordText(await signRecord(other, body)));
      },
      0,
      BROKEN,
      1,
    ],
    [
      "one character of entry 2 changed, inside its signature",
      async (folder, me) => {
        await three(folder, me);
        const text = folder.files.get(path(me, "00000002.json"))!;
        const at = text.indexOf('"sig":"') + 12;
        folder.files.set(
          path(me, "00000002.json"),
          text.slice(0, at) + (text[at] === "A" ? "B" : "A") + text.slice(at + 1),
        );
      },
      2,
      BROKEN,
      3,
    ],
    [
      "an entry of 400,001 characters",
      async (folder, me) => {
        await writeEntry(folder, me, "x", null);
        await writeEntry(folder, me, "x", null, {
          text: (t) => t + " ".repeat(400_001 - t.length),
        });
      },
      1,
      BROKEN,
      2,
    ],
    [
      "an entry of exactly 400,000 characters",
      async (folder, me) => {
        await writeEntry(folder, me, "x", null, {
          text: (t) => t + " ".repeat(400_000 - t.length),
        });
      },
      1,
      null,
    ],
    [
      "a first entry without prev",
      async (f, me) => void (await writeEntry(f, me, "x", null, { body: (b) => delete b.prev })),
      0,
      BROKEN,
      1,
    ],
    [
      "prev of entry 2 null",
      async (f, me) => {
        await writeEntry(f, me, "x", null);
        await writeEntry(f, me, "x", null, { body: (b) => (b.prev = null) });
      },
      1,
      BROKEN,
      2,
    ],
    [
      "seq unlike the file number",
      async (f, me) =>
        void (await writeEntry(f, me, "x", null, { body: (b) => (b.seq = 2), seq: 1 })),
      0,
      BROKEN,
      1,
    ],
    [
      "deps an array",
      async (f, me) => void (await writeEntry(f, me, "x", null, { deps: [] as never })),
      0,
      BROKEN,
      1,
    ],
    [
      "deps null",
      async (f, me) => void (await writeEntry(f, me, "x", null, { deps: null as never })),
      0,
      BROKEN,
      1,
    ],
    [
      "kind not text",
      async (f, me) => void (await writeEntry(f, me, 5 as never, null)),
      0,
      BROKEN,
      1,
    ],
    [
      "payload not JSON",
      async (f, me) =>
        void (await writeEntry(f, me, "x", null, {
          text: (t) => t.replace('"payload":"{', '"payload":"{{'),
        })),
      0,
      BROKEN,
      1,
    ],
    [
      "an empty file",
      async (f, me) => void f.files.set(path(me, "00000001.json"), ""),
      0,
      BROKEN,
      1,
    ],
    [
      "names with 7 or 9 digits or text after .json",
      async (folder, me) => {
        await three(folder, me);
        for (const name of [
          "0000004.json",
          "000000004.json",
          "00000004.json.tmp",
          "00000004.jsonx",
        ]) {
          folder.files.set(path(me, name), "x");
        }
      },
      3,
      null,
    ],
  ];

  it.each(cases)("%s", async (_name, setup, valid, reason, seq) => {
    const { folder } = await newTeam();
    const me = await generateIdentity();
    await setup(folder, me);
    const rejections: LogRejection[] = [];
    const entries = await readAuthorLog(folder, me.id, rejections);
    expect(entries.map((e) => e.body.seq)).toEqual(Array.from({ length: valid }, (_, i) => i + 1));
    expect(rejections).toEqual(reason ? [{ author: me.id, seq, reason }] : []);
  });
});

describe("appendEntry", () => {
  it("starts a log and chains each entry to the one before", async () => {
    const { folder, founder } = await newTeam();
    expect(await appendEntry(folder, founder, "lease-set", { hours: 5 })).toBe(1);
    const [first] = await readAuthorLog(folder, founder.id, []);
    expect(first.body).toMatchObject({
      seq: 1,
      prev: null,
      deps: {},
      kind: "lease-set",
      data: { hours: 5 },
    });
    expect(await appendEntry(folder, founder, "lease-set", { hours: 6 })).toBe(2);
    const log = await readAuthorLog(folder, founder.id, []);
    expect(log[1].body).toMatchObject({
      seq: 2,
      prev: await fileHash(first.text),
      deps: { [founder.id]: 1 },
    });
    expect(Object.keys(log[1].body)).toEqual(["seq", "prev", "deps", "kind", "data", "at"]);
  });

  it("refuses to overwrite a damaged entry and fills a missing one", async () => {
    const { folder, founder } = await newTeam();
    for (let i = 0; i < 5; i++) await appendEntry(folder, founder, "x", i, [founder.id]);
    const fifth = `log/${founder.id}/00000005.json`;
    const damaged = folder.files.get(fifth)!.slice(1);
    folder.files.set(fifth, damaged);
    await expect(appendEntry(folder, founder, "x", 5)).rejects.toBe("Datei existiert schon");
    expect(folder.files.get(fifth)).toBe(damaged);
    folder.files.delete(fifth);
    expect(await appendEntry(folder, founder, "x", 5)).toBe(5);
  });

  it("writes nothing for an entry over 400,000 characters", async () => {
    const { folder, founder } = await newTeam();
    const before = folder.files.size;
    await expect(appendEntry(folder, founder, "content", "x".repeat(400_000))).rejects.toThrow(
      "Eintrag zu groß",
    );
    expect(folder.files.size).toBe(before);
  });

  it("names only logs of known members in deps, never a planted log", async () => {
    const { folder, founder } = await newTeam();
    const stranger = await generateIdentity();
    await writeEntry(folder, stranger, "x", null, { deps: { nobody: 7 } });
    await appendEntry(folder, founder, "x", null);
    const [entry] = await readAuthorLog(folder, founder.id, []);
    expect(entry.body.deps).toEqual({});
    const view = (await replayTeam(folder))!;
    expect(view.pending.map((p) => p.author)).toEqual([stranger.id]);
    expect(view.events.map((e) => e.author)).toEqual([founder.id]);
  });

  it("lets two members append at once, and one member's second writer loses", async () => {
    const { folder, founder } = await newTeam();
    const member = await generateIdentity();
    const known = [founder.id, member.id];
    await appendEntry(folder, founder, "x", 0, known);
    const [a, b] = await Promise.all([
      appendEntry(folder, founder, "x", 1, known),
      appendEntry(folder, member, "x", 2, known),
    ]);
    expect([a, b]).toEqual([2, 1]);
    const mine = await readAuthorLog(folder, member.id, []);
    expect(mine[0].body.deps).toEqual({ [founder.id]: 1 });
    const results = await Promise.allSettled([
      appendEntry(folder, member, "x", 3, known),
      appendEntry(folder, member, "x", 4, known),
    ]);
    expect(results.map((r) => r.status).sort()).toEqual(["fulfilled", "rejected"]);
    expect(results.find((r) => r.status === "rejected")).toMatchObject({
      reason: "Datei existiert schon",
    });
    expect(await readAuthorLog(folder, member.id, [])).toHaveLength(2);
  });
});
