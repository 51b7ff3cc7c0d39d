import { beforeAll, describe, expect, it } from "vitest";
import { generateIdentity, publicIdentity, type UnlockedIdentity } from "./crypto";
import { shuffler, type MemoryFolder } from "./memory_folder";
import {
  canExport,
  effectiveRight,
  emptyTeamState,
  groupRight,
  leaseExpired,
  lostReadAccess,
  lostRights,
  replayTeam,
  type TeamState,
  type TeamView,
} from "./replay";
import { copyFolder, identities, newTeam, writeEntry, type EntryOptions } from "./test_support";

const WAITING = "wartet auf Einträge, die noch fehlen";

describe("replay basics", () => {
  it("replays a folder with only the genesis to the founder alone", async () => {
    const { folder, founder } = await newTeam();
    const view = await replayTeam(folder);
    expect(view).toMatchObject({
      team: {
        members: [{ id: founder.id, name: "Founder", admin: true }],
        groups: [],
        areas: [],
        grants: [],
        leaseHours: 24,
      },
      identities: { [founder.id]: publicIdentity(founder) },
      tips: {},
      keys: [],
      content: {},
      rejected: [],
      pending: [],
      events: [],
    });
    expect((await replayTeam(folder, founder.id))?.genesis.creator.id).toBe(founder.id);
    expect(await replayTeam(folder, "someone-else")).toBeNull();
  });

  it("names a founder without a name Ersteller", async () => {
    const { folder } = await newTeam(undefined, undefined, null);
    expect((await replayTeam(folder))?.team.members[0].name).toBe("Ersteller");
  });

  it("keeps entries whose deps cannot be met pending, with the rest of their log", async () => {
    const { folder, founder } = await newTeam();
    await writeEntry(folder, founder, "lease-set", { hours: 2 });
    await writeEntry(
      folder,
      founder,
      "lease-set",
      { hours: 3 },
      { deps: { [founder.id]: 1, ghost: 1 } },
    );
    await writeEntry(folder, founder, "lease-set", { hours: 4 });
    const other = await generateIdentity();
    await writeEntry(folder, other, "x", null, { deps: { [founder.id]: "1" } });
    const view = (await replayTeam(folder))!;
    expect(view.team.leaseHours).toBe(2);
    expect(view.tips).toEqual({ [founder.id]: 3, [other.id]: 1 });
    expect(view.pending).toEqual(
      [
        { author: founder.id, seq: 2, reason: WAITING },
        { author: founder.id, seq: 3, reason: WAITING },
        { author: other.id, seq: 1, reason: WAITING },
      ].sort((a, b) => (a.author < b.author ? -1 : a.author > b.author ? 1 : a.seq - b.seq)),
    );
  });

  it("waits for a log broken before the entry named in deps, and lists the break first", async () => {
    const [a, b] = await identities(2);
    const { folder } = await newTeam(a);
    await writeEntry(folder, a, "member-add", { identity: publicIdentity(b), name: "B" });
    await writeEntry(folder, a, "lease-set", { hours: 5 });
    await writeEntry(folder, b, "lease-set", { hours: 6 });
    folder.files.set(`log/${a.id}/00000002.json`, "damaged");
    const view = (await replayTeam(folder))!;
    expect(view.rejected[0]).toEqual({
      author: a.id,
      seq: 2,
      reason: "Eintrag beschädigt oder Kette unterbrochen",
    });
    expect(view.pending).toEqual([{ author: b.id, seq: 1, reason: WAITING }]);
  });

  it("rejects an entry merged before its author's admission", async () => {
    const [early, founder] = await identities(2);
    const { folder } = await newTeam(founder);
    await writeEntry(folder, early, "lease-set", { hours: 2 }, { deps: {} });
    await writeEntry(folder, founder, "member-add", { identity: publicIdentity(early), name: "E" });
    const view = (await replayTeam(folder))!;
    expect(view.events.map((e) => [e.author, e.error])).toEqual([
      [early.id, "Autor nicht im Team"],
      [founder.id, undefined],
    ]);
    expect(view.team.leaseHours).toBe(24);
  });

  it("takes the smaller author id first among ready entries, never the time", async () => {
    const [a, b] = await identities(2);
    const { folder, founder } = await newTeam();
    for (const m of [a, b]) {
      await writeEntry(folder, founder, "member-add", {
        identity: publicIdentity(m),
        name: "m",
        admin: true,
      });
    }
    const seen = { [founder.id]: 2 };
    await writeEntry(folder, b, "lease-set", { hours: 7 }, { deps: seen, at: 1 });
    await writeEntry(folder, a, "lease-set", { hours: 8 }, { deps: seen, at: 2 });
    const view = (await replayTeam(folder))!;
    expect(view.events.slice(-2).map((e) => e.author)).toEqual([a.id, b.id]);
    expect(view.team.leaseHours).toBe(7);
  });
});

// Admin A removes member B (A's entry 4) while B writes content into an area where it had edit
// (B's entry 2); neither saw the other.
async function concurrentRemoval(
  a: UnlockedIdentity,
  b: UnlockedIdentity,
  removalSawContent: boolean,
) {
  const { folder } = await newTeam(a);
  await writeEntry(folder, a, "member-add", { identity: publicIdentity(b), name: "B" });
  await writeEntry(folder, a, "area-create", { area: { id: "a1", name: "Area" } });
  await writeEntry(folder, a, "grant-set", {
    areaId: "a1",
    subject: { kind: "member", id: b.id },
    right: "edit",
  });
  await writeEntry(folder, b, "content", { areaId: "a1", itemId: "i1", sealed: null });
  const content = { areaId: "a1", itemId: "i2", sealed: { gen: 1, iv: "x", data: "y" } };
  await writeEntry(folder, b, "content", content, { deps: { [a.id]: 3, [b.id]: 1 } });
  const seenOfB = removalSawContent ? 2 : 1;
  await writeEntry(
    folder,
    a,
    "member-remove",
    { id: b.id },
    { deps: { [a.id]: 3, [b.id]: seenOfB } },
  );
  return folder;
}

describe("concurrent revocation", () => {
  let pool: UnlockedIdentity[];
  beforeAll(async () => {
    pool = await identities(2);
  });

  it.each([
    ["B sorts before A", true, "gleichzeitig mit dem Entzug des Rechts"],
    ["B sorts after A", false, "keine Berechtigung"],
  ])("rejects B's entry when %s", async (_name, bFirst, reason) => {
    const [a, b] = bFirst ? [pool[1], pool[0]] : [pool[0], pool[1]];
    const view = (await replayTeam(await concurrentRemoval(a, b, false)))!;
    const entry = view.events.find((e) => e.author === b.id && e.seq === 2);
    expect(entry?.error).toBe(reason);
    expect(view.content.a1).toEqual({ i1: { sealed: null, author: b.id, seq: 1 } });
    expect(view.team.members.find((m) => m.id === b.id)?.removed).toBe(true);
  });

  it.each([[true], [false]])(
    "keeps B's entry that the removal had seen (B first: %s)",
    async (bFirst) => {
      const [a, b] = bFirst ? [pool[1], pool[0]] : [pool[0], pool[1]];
      const view = (await replayTeam(await concurrentRemoval(a, b, true)))!;
      expect(view.events.find((e) => e.author === b.id && e.seq === 2)?.error).toBeUndefined();
      expect(Object.keys(view.content.a1)).toEqual(["i1", "i2"]);
    },
  );
});

describe("listing order", () => {
  it("gives the same view whatever order the folder lists its files in", async () => {
    const [a, b, c] = await identities(3);
    const folder = await concurrentRemoval(a, b, false);
    await writeEntry(folder, a, "member-add", { identity: publicIdentity(c), name: "C" });
    await writeEntry(folder, a, "grant-set", {
      areaId: "a1",
      subject: { kind: "member", id: c.id },
      right: "manage",
    });
    await writeEntry(folder, c, "grant-set", {
      areaId: "a1",
      subject: { kind: "group", id: "g" },
      right: "read",
    });
    await writeEntry(folder, c, "keys", {
      areaId: "a1",
      gen: 1,
      wrapped: [{ to: a.id, areaId: "a1" }],
    });
    await writeEntry(folder, c, "lease-set", { hours: 3 }, { deps: { ghost: 1 } });
    folder.files.set(`log/${c.id}/00000009.json`, "stray");
    const expected = await replayTeam(folder);
    expect(expected?.pending).toHaveLength(1);
    for (const seed of [1, 2, 3, 4, 5]) {
      expect(await replayTeam(copyFolder(folder, shuffler(seed)))).toEqual(expected);
    }
  });
});

// One row per rule of the replay and of every entry kind. The base team: founder F (admin),
// members M and N; areas a1 and a2; M has edit on a1; group g1 = {N} has read on a1 and manage
// on a2. X has no membership.
interface Base {
  folder: MemoryFolder;
  F: UnlockedIdentity;
  M: UnlockedIdentity;
  N: UnlockedIdentity;
  X: UnlockedIdentity;
}

type Act = (
  t: Base,
  write: (who: UnlockedIdentity, kind: string, data: unknown, o?: EntryOptions) => Promise<void>,
) => Promise<void>;

interface Row {
  rule: string;
  act: Act;
  error: string | null;
  check?: (view: TeamView, t: Base) => void;
}

const add = (who: UnlockedIdentity, extra: object = {}) => ({
  identity: publicIdentity(who),
  name: "New",
  ...extra,
});
const content = (
  areaId: string,
  itemId: string,
  sealed: unknown = { gen: 1, iv: "i", data: "d" },
) => ({ areaId, itemId, sealed });
const grant = (areaId: string, kind: string, id: string, right?: unknown) => ({
  areaId,
  subject: { kind, id },
  ...(right === undefined ? {} : { right }),
});

const rows: Row[] = [
  {
    rule: "an author not admitted",
    act: async (t, w) => w(t.X, "lease-set", { hours: 2 }),
    error: "Autor nicht im Team",
  },
  {
    rule: "a record that does not verify",
    act: async (t, w) =>
      w(t.M, "content", content("a1", "i"), {
        text: (s) => s.replace('"sig":"', '"sig":"AAAA').replace(/.{4}"\}$/, '"}'),
      }),
    error: "Signatur ungültig",
  },
  {
    rule: "member-add whose keys do not hash to its id",
    act: async (t, w) =>
      w(
        t.F,
        "member-add",
        add(t.X, { identity: { ...publicIdentity(t.X), id: t.M.id.replace(/^./, "A") } }),
      ),
    error: "Schlüssel passen nicht zur ID",
  },
  {
    rule: "member-add whose identity is no object",
    act: async (t, w) => w(t.F, "member-add", { identity: "x", name: "X" }),
    error: "Schlüssel passen nicht zur ID",
  },
  {
    rule: "an unknown kind",
    act: async (t, w) => w(t.F, "team-rename", { name: "T" }),
    error: "unbekannte oder unvollständige Änderung",
  },
  {
    rule: "content without an area id",
    act: async (t, w) => w(t.F, "content", { itemId: "i", sealed: null }),
    error: "unbekannte oder unvollständige Änderung",
  },
  {
    rule: "member change by a non-admin",
    act: async (t, w) => w(t.M, "member-add", add(t.X)),
    error: "keine Berechtigung",
  },
  {
    rule: "any entry of a removed member",
    act: async (t, w) => {
      await w(t.F, "member-remove", { id: t.N.id });
      await w(t.N, "content", content("a2", "i"));
    },
    error: "keine Berechtigung",
  },
  {
    rule: "content without edit on the area",
    act: async (t, w) => w(t.M, "content", content("a2", "i")),
    error: "keine Berechtigung",
  },
  {
    rule: "content with read only",
    act: async (t, w) => w(t.N, "content", content("a1", "i")),
    error: "keine Berechtigung",
  },
  {
    rule: "area-create by a non-admin",
    act: async (t, w) => w(t.N, "area-create", { area: { id: "a3", name: "A" } }),
    error: "keine Berechtigung",
  },
  {
    rule: "member-add admits a new member",
    act: async (t, w) => w(t.F, "member-add", add(t.X)),
    error: null,
    check: (v, t) => {
      expect(v.team.members.at(-1)).toEqual({ id: t.X.id, name: "New", admin: false });
      expect(v.identities[t.X.id]).toEqual(publicIdentity(t.X));
    },
  },
  {
    rule: "member-add with admin",
    act: async (t, w) => w(t.F, "member-add", add(t.X, { admin: 1 })),
    error: null,
    check: (v) => expect(v.team.members.at(-1)?.admin).toBe(true),
  },
  {
    rule: "member-add with a name of 201 characters",
    act: async (t, w) => w(t.F, "member-add", add(t.X, { name: "n".repeat(201) })),
    error: "ungültiges Mitglied",
  },
  {
    rule: "member-add of a member",
    act: async (t, w) => w(t.F, "member-add", add(t.M)),
    error: "ungültiges Mitglied",
  },
  {
    rule: "member-add of a removed member",
    act: async (t, w) => {
      await w(t.F, "member-remove", { id: t.N.id });
      await w(t.F, "member-add", add(t.N));
    },
    error: "ungültiges Mitglied",
  },
  {
    rule: "member-update of an unknown member",
    act: async (t, w) => w(t.F, "member-update", { id: t.X.id, name: "X" }),
    error: "Mitglied unbekannt",
  },
  {
    rule: "member-update with an empty name",
    act: async (t, w) => w(t.F, "member-update", { id: t.M.id, name: "" }),
    error: "ungültiger Name",
  },
  {
    rule: "member-update taking the last admin's flag",
    act: async (t, w) => w(t.F, "member-update", { id: t.F.id, name: "Renamed", admin: false }),
    error: "letzter Admin",
    check: (v) => expect(v.team.members[0]).toMatchObject({ name: "Founder", admin: true }),
  },
  {
    rule: "member-update renames and makes admin",
    act: async (t, w) => w(t.F, "member-update", { id: t.M.id, name: "Em", admin: "yes" }),
    error: null,
    check: (v, t) =>
      expect(v.team.members.find((m) => m.id === t.M.id)).toMatchObject({
        name: "Em",
        admin: true,
      }),
  },
  {
    rule: "member-remove of an unknown member",
    act: async (t, w) => w(t.F, "member-remove", { id: "ghost" }),
    error: "Mitglied unbekannt",
  },
  {
    rule: "member-remove of the last admin",
    act: async (t, w) => w(t.F, "member-remove", { id: t.F.id }),
    error: "letzter Admin",
  },
  {
    rule: "member-remove marks removed, empties groups, keeps grants",
    act: async (t, w) => w(t.F, "member-remove", { id: t.N.id }),
    error: null,
    check: (v, t) => {
      expect(v.team.members.find((m) => m.id === t.N.id)?.removed).toBe(true);
      expect(v.team.groups[0].memberIds).toEqual([]);
      expect(v.team.grants).toHaveLength(3);
      expect(effectiveRight(v.team, t.N.id, "a2")).toBeNull();
    },
  },
  {
    rule: "lease-set of 0 hours",
    act: async (t, w) => w(t.F, "lease-set", { hours: 0 }),
    error: "ungültige Frist",
  },
  {
    rule: "lease-set of 2,161 hours",
    act: async (t, w) => w(t.F, "lease-set", { hours: 2161 }),
    error: "ungültige Frist",
  },
  {
    rule: "lease-set with a text",
    act: async (t, w) => w(t.F, "lease-set", { hours: "5" }),
    error: "ungültige Frist",
  },
  {
    rule: "lease-set of 1.5 hours",
    act: async (t, w) => w(t.F, "lease-set", { hours: 1.5 }),
    error: null,
    check: (v) => expect(v.team.leaseHours).toBe(1.5),
  },
  {
    rule: "group-set without a member list",
    act: async (t, w) => w(t.F, "group-set", { id: "g2", name: "G", memberIds: "x" }),
    error: "ungültige Gruppe",
  },
  {
    rule: "group-set with a number as member",
    act: async (t, w) => w(t.F, "group-set", { id: "g2", name: "G", memberIds: [1] }),
    error: "ungültige Gruppe",
  },
  {
    rule: "group-set keeps active members once, and replaces in place",
    act: async (t, w) => {
      await w(t.F, "group-set", {
        id: "g2",
        name: "Two",
        memberIds: [t.M.id, t.X.id, t.M.id, t.N.id],
      });
      await w(t.F, "group-set", { id: "g1", name: "One", memberIds: [t.M.id] });
    },
    error: null,
    check: (v, t) =>
      expect(v.team.groups).toEqual([
        { id: "g1", name: "One", memberIds: [t.M.id] },
        { id: "g2", name: "Two", memberIds: [t.M.id, t.N.id] },
      ]),
  },
  {
    rule: "group-remove drops the group and its grants",
    act: async (t, w) => w(t.F, "group-remove", { id: "g1" }),
    error: null,
    check: (v, t) => {
      expect(v.team.groups).toEqual([]);
      expect(v.team.grants).toEqual([
        { areaId: "a1", subject: { kind: "member", id: t.M.id }, right: "edit" },
      ]);
    },
  },
  {
    rule: "group-remove of an unknown group",
    act: async (t, w) => w(t.F, "group-remove", { id: "nope" }),
    error: null,
    check: (v) => expect(v.team.groups).toHaveLength(1),
  },
  {
    rule: "area-create of an existing id",
    act: async (t, w) => w(t.F, "area-create", { area: { id: "a1", name: "Again" } }),
    error: "ungültiger Bereich",
  },
  {
    rule: "area-create without a name",
    act: async (t, w) => w(t.F, "area-create", { area: { id: "a3" } }),
    error: "ungültiger Bereich",
  },
  {
    rule: "area-create appends the area",
    act: async (t, w) =>
      w(t.F, "area-create", { area: { id: "a3", name: "Three", noExport: "yes" } }),
    error: null,
    check: (v) => expect(v.team.areas.at(-1)).toEqual({ id: "a3", name: "Three", noExport: true }),
  },
  // The permission check comes first, and no one has a right on an area that does not exist.
  {
    rule: "area-update of an unknown area",
    act: async (t, w) => w(t.F, "area-update", { areaId: "a9", name: "X" }),
    error: "keine Berechtigung",
  },
  {
    rule: "area-update with a bad name",
    act: async (t, w) => w(t.F, "area-update", { areaId: "a1", name: "" }),
    error: "ungültiger Name",
  },
  {
    rule: "area-update by a manager through a group",
    act: async (t, w) => w(t.N, "area-update", { areaId: "a2", name: "Renamed", noExport: 1 }),
    error: null,
    check: (v) => expect(v.team.areas[1]).toEqual({ id: "a2", name: "Renamed", noExport: true }),
  },
  {
    rule: "grant-set with an unknown subject kind",
    act: async (t, w) => w(t.F, "grant-set", grant("a1", "user", "u", "read")),
    error: "ungültige Zuweisung",
  },
  {
    rule: "grant-set without a right",
    act: async (t, w) => w(t.F, "grant-set", grant("a1", "member", "u")),
    error: "ungültiges Recht",
  },
  {
    rule: "grant-set with an unknown right",
    act: async (t, w) => w(t.F, "grant-set", grant("a1", "member", "u", "admin")),
    error: "ungültiges Recht",
  },
  {
    rule: "grant-set with null revokes",
    act: async (t, w) => w(t.F, "grant-set", grant("a1", "member", t.M.id, null)),
    error: null,
    check: (v, t) => expect(effectiveRight(v.team, t.M.id, "a1")).toBeNull(),
  },
  {
    rule: "grant-set replaces the subject's grant, even for an unknown member",
    act: async (t, w) => {
      await w(t.F, "grant-set", grant("a1", "member", "ghost", "read"));
      await w(t.F, "grant-set", grant("a1", "member", t.M.id, "manage"));
    },
    error: null,
    check: (v, t) => {
      expect(v.team.grants.filter((g) => g.subject.id === "ghost")).toHaveLength(1);
      expect(v.team.grants.filter((g) => g.subject.id === t.M.id)).toEqual([
        grant("a1", "member", t.M.id, "manage"),
      ]);
    },
  },
  {
    rule: "keys without a list",
    act: async (t, w) => w(t.N, "keys", { areaId: "a2", gen: 1, wrapped: {} }),
    error: "ungültige Schlüssel",
  },
  {
    rule: "keys for another area",
    act: async (t, w) =>
      w(t.N, "keys", { areaId: "a2", gen: 1, wrapped: [{ to: "m", areaId: "a1" }] }),
    error: "ungültige Schlüssel",
  },
  {
    rule: "keys are collected and never listed as events",
    act: async (t, w) => {
      await w(t.N, "keys", { areaId: "a2", gen: 1, wrapped: [] });
      await w(t.N, "keys", { areaId: "a2", gen: 1, wrapped: [{ to: "m", areaId: "a2", gen: 1 }] });
    },
    error: null,
    check: (v) => {
      expect(v.keys).toEqual([{ to: "m", areaId: "a2", gen: 1 }]);
      expect(v.events.some((e) => e.kind === "keys")).toBe(false);
    },
  },
  {
    rule: "content with an empty item id",
    act: async (t, w) => w(t.M, "content", content("a1", "")),
    error: "ungültiger Inhalt",
  },
  {
    rule: "content sealed without data",
    act: async (t, w) => w(t.M, "content", content("a1", "i", { gen: 1 })),
    error: "ungültiger Inhalt",
  },
  {
    rule: "content: the later entry wins and null deletes",
    act: async (t, w) => {
      await w(t.M, "content", content("a1", "i"));
      await w(t.F, "content", content("a1", "j"));
      await w(t.F, "content", content("a1", "i", null));
    },
    error: null,
    check: (v, t) =>
      expect(v.content).toEqual({
        a1: {
          i: { sealed: null, author: t.F.id, seq: 10 },
          j: { sealed: { gen: 1, iv: "i", data: "d" }, author: t.F.id, seq: 9 },
        },
      }),
  },
];

describe("rules", () => {
  let base: Base;
  beforeAll(async () => {
    const [F, M, N, X] = await Promise.all([0, 1, 2, 3].map(() => generateIdentity()));
    const { folder } = await newTeam(F);
    await writeEntry(folder, F, "member-add", { identity: publicIdentity(M), name: "M" });
    await writeEntry(folder, F, "member-add", { identity: publicIdentity(N), name: "N" });
    await writeEntry(folder, F, "area-create", { area: { id: "a1", name: "Area 1" } });
    await writeEntry(folder, F, "area-create", { area: { id: "a2", name: "Area 2" } });
    await writeEntry(folder, F, "grant-set", grant("a1", "member", M.id, "edit"));
    await writeEntry(folder, F, "group-set", { id: "g1", name: "Group 1", memberIds: [N.id] });
    await writeEntry(folder, F, "grant-set", grant("a2", "group", "g1", "manage"));
    await writeEntry(folder, F, "grant-set", grant("a1", "group", "g1", "read"));
    base = { folder, F, M, N, X };
  });

  it.each(rows.map((r) => [r.rule, r] as const))("%s", async (_rule, row) => {
    const t = { ...base, folder: copyFolder(base.folder) };
    let last = { author: "", seq: 0 };
    await row.act(t, async (who, kind, data, options) => {
      last = { author: who.id, seq: await writeEntry(t.folder, who, kind, data, options) };
    });
    const view = (await replayTeam(t.folder))!;
    expect(view.pending).toEqual([]);
    const rejection = view.rejected.find((r) => r.author === last.author && r.seq === last.seq);
    expect(rejection?.reason ?? null).toBe(row.error);
    const event = view.events.find((e) => e.author === last.author && e.seq === last.seq);
    if (event) expect(event.error ?? null).toBe(row.error);
    row.check?.(view, t);
  });
});

describe("rights", () => {
  const state = (): TeamState => ({
    ...emptyTeamState(),
    members: [
      { id: "admin", name: "A", admin: true },
      { id: "m", name: "M", admin: false },
      { id: "gone", name: "G", admin: false, removed: true },
    ],
    groups: [
      { id: "g1", name: "One", memberIds: ["m"] },
      { id: "g2", name: "Two", memberIds: ["m"] },
    ],
    areas: [
      { id: "a", name: "A" },
      { id: "locked", name: "L", noExport: true },
    ],
    grants: [
      { areaId: "a", subject: { kind: "member", id: "m" }, right: "read" },
      { areaId: "a", subject: { kind: "group", id: "g1" }, right: "edit" },
      { areaId: "a", subject: { kind: "group", id: "g2" }, right: "edit" },
      { areaId: "locked", subject: { kind: "member", id: "m" }, right: "manage" },
      { areaId: "a", subject: { kind: "member", id: "gone" }, right: "manage" },
    ],
  });

  it("takes the highest grant, admins manage everything, removed members nothing", () => {
    const s = state();
    expect(effectiveRight(s, "m", "a")).toBe("edit");
    expect(effectiveRight(s, "admin", "locked")).toBe("manage");
    expect(effectiveRight(s, "gone", "a")).toBeNull();
    expect(effectiveRight(s, "admin", "missing")).toBeNull();
    expect(groupRight(s, "m", "a")).toEqual({ right: "edit", groups: ["One", "Two"] });
    expect(groupRight(s, "m", "locked")).toBeNull();
    expect([canExport(s, "m", "a"), canExport(s, "m", "locked")]).toEqual([true, false]);
  });

  it("records lost edit, manage and admin rights, and lost read access", () => {
    const before = state();
    const after = state();
    after.members[0].admin = false;
    after.groups = [];
    after.grants = after.grants.filter((g) => g.areaId !== "locked");
    expect(lostRights(before, after)).toEqual([
      { memberId: "admin", scope: "admin" },
      { memberId: "admin", scope: "area:a" },
      { memberId: "admin", scope: "manage:a" },
      { memberId: "admin", scope: "area:locked" },
      { memberId: "admin", scope: "manage:locked" },
      { memberId: "m", scope: "area:a" },
      { memberId: "m", scope: "area:locked" },
      { memberId: "m", scope: "manage:locked" },
    ]);
    expect(lostReadAccess(before, after)).toEqual([
      { memberId: "admin", areaId: "a" },
      { memberId: "admin", areaId: "locked" },
      { memberId: "m", areaId: "locked" },
    ]);
  });

  it.each([
    [0, 3_600_000, 1, false],
    [0, 3_600_001, 1, true],
    [0, 1, -5, true],
    [NaN, 0, 24, true],
    [Infinity, 0, 24, true],
  ])("lease from %d at %d with %d hours expired: %s", (last, now, hours, expired) => {
    expect(leaseExpired(last, now, hours)).toBe(expired);
  });
});
