import { describe, expect, it, vi } from "vitest";
import { createDocStore } from "../store";
import { admitMember, createTeamArea, putContent, unwrapMyKeys } from "./areas";
import {
  generateIdentity,
  MIN_ITERATIONS,
  privateScalars,
  protectWithPassword,
  publicIdentity,
} from "./crypto";
import { memoryFolder, type MemoryFolder } from "./memory_folder";
import { writeGenesis } from "./records";
import { replayTeam } from "./replay";
import {
  buildActivity,
  createTeamStore,
  itemHistory,
  teamLocked,
  type TeamDeps,
  type TeamStoreApi,
} from "./teamStore";
import { writeEntry } from "./test_support";

const ROOT = "/team";
const HOUR = 3_600_000;
const PASSWORD = "correct horse battery";

interface Device {
  team: TeamStoreApi;
  deps: TeamDeps;
  keychain: Map<string, string>;
  stored: { record: unknown };
  toasts: string[];
  clock: { now: number };
}

/** A device on the given folders; the credential store works unless told otherwise. */
function device(
  folders: Map<string, MemoryFolder>,
  options: {
    keychain?: boolean;
    record?: unknown;
    keychainFails?: boolean;
    verified?: { record: unknown };
  } = {},
): Device {
  const verified = options.verified ?? { record: null };
  const keychain = new Map<string, string>();
  const stored: { record: unknown } = { record: options.record ?? null };
  const toasts: string[] = [];
  const clock = { now: 1_000 * HOUR };
  let ids = 0;
  const deps: TeamDeps = {
    loadConfig: async () => stored.record,
    saveConfig: async (record) => {
      stored.record = record === null ? null : structuredClone(record);
    },
    keychainAvailable: async () => options.keychain ?? true,
    keychainGet: async (id) => keychain.get(id) ?? null,
    keychainSet: async (id, secret) => {
      if (options.keychainFails) throw new Error("locked");
      keychain.set(id, secret);
    },
    keychainDelete: async (id) => void keychain.delete(id),
    docs: createDocStore(async () => {}),
    loadVerified: async () => verified.record,
    saveVerified: async (record) => {
      verified.record = structuredClone(record);
    },
    folder: (root) => {
      let folder = folders.get(root);
      if (!folder) folders.set(root, (folder = memoryFolder()));
      return folder;
    },
    toast: (message, kind) => void toasts.push(`${kind}: ${message}`),
    translate: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    now: () => clock.now,
    newId: () => `id-${++ids}-xxxxxxxx`,
    iterations: MIN_ITERATIONS,
  };
  return { team: createTeamStore(deps), deps, keychain, stored, toasts, clock };
}

const state = (d: Device) => d.team.getState();

/** A founder's device with a team and one area, and the folder. */
async function founded() {
  const folders = new Map<string, MemoryFolder>();
  const founder = device(folders);
  expect(await state(founder).create(ROOT, " Team ", " Fiona ")).toBe(true);
  return { folders, founder, folder: folders.get(ROOT)! };
}

describe("the status from the stored configuration", () => {
  it("reads each stored configuration to its status", async () => {
    const identity = await generateIdentity();
    const pub = publicIdentity(identity);
    const folder = memoryFolder();
    await writeGenesis(folder, identity, "Team", "team-1", "Fiona");
    const password = {
      kind: "password",
      ...(await protectWithPassword(pub, privateScalars(identity), PASSWORD, MIN_ITERATIONS)),
    };
    const base = { root: ROOT, identity: pub, myName: "Fiona", creator: identity.id };
    const legacy = { ...base, identity: identity, protect: undefined };
    const scalars = JSON.stringify(privateScalars(identity));
    const cases: {
      name: string;
      record: unknown;
      keychain?: boolean;
      secret?: string;
      status: string;
      error?: string;
    }[] = [
      { name: "nothing stored", record: null, status: "none" },
      { name: "protection none", record: { ...base, protect: { kind: "none" } }, status: "none" },
      {
        name: "an unknown protection",
        record: { ...base, protect: { kind: "tpm" } },
        status: "none",
      },
      {
        name: "no creator",
        record: { ...base, creator: undefined, protect: { kind: "keychain" } },
        status: "none",
      },
      {
        name: "no root",
        record: { ...base, root: 5, protect: { kind: "keychain" } },
        status: "none",
      },
      {
        name: "an identity without id",
        record: { ...base, identity: { ...pub, id: "" }, protect: { kind: "keychain" } },
        status: "none",
      },
      { name: "password", record: { ...base, protect: password }, status: "locked" },
      {
        name: "keychain with its key",
        record: { ...base, protect: { kind: "keychain" } },
        secret: scalars,
        status: "member",
      },
      {
        name: "keychain without its key",
        record: { ...base, protect: { kind: "keychain" } },
        status: "error",
        error: "team.err.keychain",
      },
      {
        name: "legacy clear keys with a keychain",
        record: legacy,
        status: "member",
      },
      {
        name: "legacy clear keys without a keychain",
        record: legacy,
        keychain: false,
        status: "protect",
      },
    ];
    for (const c of cases) {
      const folders = new Map([[ROOT, folder]]);
      const d = device(folders, { record: c.record, keychain: c.keychain });
      if (c.secret) d.keychain.set(identity.id, c.secret);
      await state(d).init();
      expect([c.name, state(d).status], c.name).toEqual([c.name, c.status]);
      expect(state(d).loaded).toBe(true);
      if (c.error) expect(state(d).error).toBe(c.error);
    }
  });

  it("moves legacy clear keys into the keychain and stores no clear key again", async () => {
    const identity = await generateIdentity();
    const folder = memoryFolder();
    await writeGenesis(folder, identity, "Team", "team-1", "Fiona");
    const record = { root: ROOT, identity, myName: "Fiona", creator: identity.id };
    const d = device(new Map([[ROOT, folder]]), { record });
    await state(d).init();
    expect(d.keychain.has(identity.id)).toBe(true);
    expect(JSON.stringify(d.stored.record)).not.toContain(identity.signPriv.d);
    expect(d.stored.record).toMatchObject({ protect: { kind: "keychain" } });

    const offline = device(new Map([[ROOT, folder]]), { record, keychain: false });
    await state(offline).init();
    expect(offline.stored.record).toBe(record);
    expect(await state(offline).protectLegacy("short")).toBe(false);
    expect(await state(offline).protectLegacy(PASSWORD)).toBe(true);
    expect(state(offline).status).toBe("member");
    expect(JSON.stringify(offline.stored.record)).not.toContain(identity.signPriv.d);
    expect(offline.stored.record).toMatchObject({ protect: { kind: "password" } });
  });
});

describe("creating and joining", () => {
  it("creates a team whose founder becomes its admin, the keys in the keychain", async () => {
    const { founder, folder } = await founded();
    const s = state(founder);
    expect(s.status).toBe("member");
    expect(s.rp?.genesis.name).toBe("Team");
    expect(s.rp?.team.members).toEqual([{ id: s.cfg!.identity.id, name: "Fiona", admin: true }]);
    expect(s.cfg).toMatchObject({ root: ROOT, myName: "Fiona", protect: { kind: "keychain" } });
    expect(founder.keychain.has(s.cfg!.identity.id)).toBe(true);
    expect(JSON.stringify(founder.stored.record)).not.toContain(s.me!.signPriv.d);
    expect(folder.files.has("team.json")).toBe(true);
  });

  it("ignores a typed password while the keychain works, and needs one without it", async () => {
    const folders = new Map<string, MemoryFolder>();
    const withKeychain = device(folders);
    expect(await state(withKeychain).create("/a", "T", "Me", PASSWORD)).toBe(true);
    expect(state(withKeychain).cfg?.protect.kind).toBe("keychain");

    const without = device(folders, { keychain: false });
    expect(await state(without).create("/b", "T", "Me")).toBe(false);
    expect(without.toasts).toEqual(["error: team.err.needPassword"]);
    expect(await state(without).create("/b", "T", "Me", "too short")).toBe(false);
    expect(without.toasts[1]).toBe('error: team.err.passwordShort {"n":12}');
    expect(folders.get("/b")?.files.size ?? 0).toBe(0);
    expect(await state(without).create("/b", "T", "Me", PASSWORD)).toBe(true);
    expect(state(without).cfg?.protect.kind).toBe("password");

    // A keychain that fails to store falls back to the password.
    const failing = device(folders, { keychainFails: true });
    expect(await state(failing).create("/c", "T", "Me", PASSWORD)).toBe(true);
    expect(state(failing)).toMatchObject({
      keychain: false,
      cfg: { protect: { kind: "password" } },
    });
  });

  it("writes nothing into a folder that already has a team", async () => {
    const { folders, folder } = await founded();
    const files = folder.files.size;
    const other = device(folders);
    expect(await state(other).create(ROOT, "Mine", "Otto")).toBe(false);
    expect(other.toasts).toEqual(["error: team.err.exists"]);
    expect(folder.files.size).toBe(files);
    expect(other.keychain.size).toBe(0);
  });

  it("leaves no credential entry behind when the genesis cannot be written", async () => {
    const folders = new Map<string, MemoryFolder>();
    const broken = memoryFolder();
    broken.create = async () => {
      throw "Ordner nicht gefunden";
    };
    folders.set(ROOT, broken);
    const d = device(folders);
    expect(await state(d).create(ROOT, "T", "Me")).toBe(false);
    expect(d.keychain.size).toBe(0);
    expect(d.toasts).toEqual(["error: Ordner nicht gefunden"]);
    expect(state(d).status).toBe("none");
  });

  it("joins, waits for approval, becomes a member and is told when removed", async () => {
    const { folders, founder } = await founded();
    const joiner = device(folders);
    expect(await state(joiner).join("/nothing-here", "Jo")).toBe(false);
    expect(joiner.toasts).toEqual(["error: team.err.noTeam"]);
    expect(await state(joiner).join(ROOT, " Jo ")).toBe(true);
    expect(state(joiner).status).toBe("waiting");
    expect(state(joiner).rp).not.toBeNull();
    expect(state(joiner).cfg?.creator).toBe(state(founder).cfg?.identity.id);

    await state(founder).refresh();
    const [request] = state(founder).pending;
    expect(request.name).toBe("Jo");
    await state(founder).approve(request);
    expect(state(founder).pending).toEqual([]);
    await state(joiner).refresh();
    expect(state(joiner).status).toBe("member");

    await state(founder).removeMember(state(joiner).cfg!.identity.id);
    await state(joiner).refresh();
    expect(state(joiner)).toMatchObject({ status: "removed", rp: null, ring: [] });
    await state(joiner).leave();
    expect(state(joiner)).toMatchObject({ status: "none", cfg: null, me: null });
    expect(joiner.stored.record).toBeNull();
    expect(joiner.keychain.size).toBe(0);
  });

  it("replays the folder again only once an entry was added", async () => {
    const { founder, folder } = await founded();
    await state(founder).createArea("Docs");
    const read = folder.read.bind(folder);
    let logReads = 0;
    folder.read = (rel) => {
      if (rel.startsWith("log/")) logReads++;
      return read(rel);
    };
    await Promise.all([state(founder).refresh(), state(founder).refresh()]);
    expect(logReads).toBe(0);

    // The founder's other device adds an area to the folder.
    const me = state(founder).me!;
    await createTeamArea({ folder, me, founder: me.id }, { id: "area-later", name: "Later" });
    logReads = 0;
    await state(founder).refresh();
    expect(logReads).toBeGreaterThan(0);
    expect(state(founder).rp!.team.areas.map((a) => a.name)).toEqual(["Docs", "Later"]);
  });

  it("refuses a folder whose founder is no longer the one joined", async () => {
    const { folders, founder } = await founded();
    const stranger = await generateIdentity();
    const replaced = memoryFolder();
    await writeGenesis(replaced, stranger, "Team", "team-1", "Fiona");
    folders.set(ROOT, replaced);
    await state(founder).refresh();
    expect(state(founder)).toMatchObject({ status: "error", error: "team.err.untrusted" });
    expect(state(founder).rp).not.toBeNull();
  });
});

describe("password protection", () => {
  it("unlocks, locks, and changes the password only with the old one", async () => {
    const folders = new Map<string, MemoryFolder>();
    const d = device(folders, { keychain: false });
    expect(await state(d).create(ROOT, "T", "Me", PASSWORD)).toBe(true);
    const record = d.stored.record;
    const again = device(folders, { keychain: false, record });
    await state(again).init();
    expect(state(again).status).toBe("locked");
    expect(await state(again).unlock("wrong password!")).toBe(false);
    expect(again.toasts).toEqual(["error: team.err.passwordWrong"]);
    expect(await state(again).unlock(PASSWORD)).toBe(true);
    expect(state(again).status).toBe("member");

    expect(await state(again).changePassword("wrong password!", "new password 123")).toBe(false);
    expect(await state(again).changePassword(PASSWORD, "short")).toBe(false);
    expect(await state(again).changePassword(PASSWORD, "new password 123")).toBe(true);
    expect(again.toasts.at(-1)).toBe("ok: team.passwordChanged");

    state(again).lock();
    expect(state(again)).toMatchObject({ status: "locked", me: null, rp: null });
    expect(await state(again).unlock(PASSWORD)).toBe(false);
    expect(await state(again).unlock("new password 123")).toBe(true);
  });
});

describe("the lease", () => {
  const cases = [
    { hours: 2, lease: 24, kept: true },
    { hours: 25, lease: 24, kept: false },
    { hours: 5, lease: 4, kept: false },
    { hours: 3, lease: 4, kept: true },
  ];
  for (const c of cases) {
    it(`a failed refresh ${c.hours} h after the last sync with a lease of ${c.lease} h ${c.kept ? "keeps" : "drops"} the view`, async () => {
      const { folders, founder } = await founded();
      if (c.lease !== 24) {
        await state(founder).setLease(c.lease);
        expect(state(founder).rp?.team.leaseHours).toBe(c.lease);
      }
      founder.clock.now += c.hours * HOUR;
      expect(teamLocked(state(founder), founder.clock.now)).toBe(!c.kept);
      const folder = folders.get(ROOT)!;
      folder.list = async () => {
        throw "Ordner nicht gefunden";
      };
      await state(founder).refresh();
      expect(state(founder).error).toBe("Ordner nicht gefunden");
      expect(state(founder).rp === null).toBe(!c.kept);
      expect(state(founder).status).toBe(c.kept ? "member" : "error");
    });
  }

  it("rounds the hours set, halves up", async () => {
    const { founder } = await founded();
    await state(founder).setLease(36.5);
    expect(state(founder).rp?.team.leaseHours).toBe(37);
  });
});

describe("guarded actions", () => {
  it("runs one at a time: a second started together does nothing", async () => {
    const { founder, folder } = await founded();
    const before = folder.files.size;
    await Promise.all([state(founder).createArea("One"), state(founder).createArea("Two")]);
    expect(state(founder).rp?.team.areas.map((a) => a.name)).toEqual(["One"]);
    expect(folder.files.size).toBe(before + 2);
  });

  it("shows a failure as a toast and refreshes", async () => {
    const { founder, folder } = await founded();
    await state(founder).createArea("A");
    const areaId = state(founder).rp!.team.areas[0].id;
    const block = {
      id: "block-0001",
      kind: "snippet" as const,
      title: "Hi",
      content: "x",
      version: 1,
    };
    expect(await state(founder).putBlock(areaId, block)).toBe("created");
    expect(state(founder).blocks[areaId].map((b) => b.doc.title)).toEqual(["Hi"]);
    const create = folder.create;
    folder.create = async () => {
      throw "Datei existiert schon";
    };
    expect(await state(founder).putBlock(areaId, { ...block, content: "y" })).toBeNull();
    expect(founder.toasts).toEqual(["error: Datei existiert schon"]);
    expect(state(founder).busy).toBe(false);
    folder.create = create;
    expect(await state(founder).putBlock(areaId, { ...block, content: "y" })).toBe("updated");
    expect(state(founder).blocks[areaId][0].doc).toMatchObject({ content: "y", version: 2 });
  });
});

describe("signatures verified before", () => {
  it("are not verified again at the next start, unless their record was tampered with", async () => {
    const { folders, founder } = await founded();
    for (const name of ["A", "B", "C"]) await state(founder).createArea(name);
    const verified = { record: null as unknown };
    const count = async (record: unknown) => {
      const d = device(folders, { record: founder.stored.record, verified });
      for (const [id, secret] of founder.keychain) d.keychain.set(id, secret);
      const spy = vi.spyOn(crypto.subtle, "verify");
      try {
        verified.record = record;
        await state(d).init();
        expect(state(d).status).toBe("member");
        return spy.mock.calls.length;
      } finally {
        spy.mockRestore();
      }
    };
    const entries = [...folders.get(ROOT)!.files.keys()].filter((p) => p.startsWith("log/")).length;
    expect(await count(null)).toBeGreaterThanOrEqual(entries);
    const stored = verified.record as { payload: string };
    expect(JSON.parse(stored.payload).keys).toHaveLength(entries);
    // The genesis, the record's own signature and the key restored from the keychain only.
    expect(await count(stored)).toBeLessThanOrEqual(3);
    const planted = { ...stored, payload: stored.payload.replace('"keys":[', '"keys":["x",') };
    expect(await count(planted)).toBeGreaterThanOrEqual(entries);
  });
});

describe("prompts taken over", () => {
  it("shares a taken-over tab back into its own item, and reopens a deleted one", async () => {
    const { founder } = await founded();
    await state(founder).createArea("A");
    const areaId = state(founder).rp!.team.areas[0].id;
    const docs = founder.deps.docs.getState();
    const first = docs.addTab({ title: "Plan", content: "one" });
    expect(await state(founder).putPrompt(areaId, first)).toBe("created");
    const [shared] = state(founder).prompts[areaId];
    expect(shared).toMatchObject({ id: `p-${first}`, title: "Plan", rev: 1 });

    // Taken over into a new tab, changed there and shared: the same item, one revision on.
    const copy = (await state(founder).adoptPrompt(shared, false))!;
    expect(copy).not.toBe(first);
    expect(state(founder).cfg?.adopted?.[shared.id]).toBe(copy);
    founder.deps.docs.getState().updateTab(copy, { content: "two" });
    expect(await state(founder).putPrompt(areaId, copy)).toBe("updated");
    expect(state(founder).prompts[areaId].map((p) => [p.id, p.content, p.rev])).toEqual([
      [shared.id, "two", 2],
    ]);

    // Update into the recorded tab; once that tab is gone, a new tab is opened and recorded.
    const [latest] = state(founder).prompts[areaId];
    founder.deps.docs.getState().updateTab(copy, { content: "local" });
    expect(await state(founder).adoptPrompt(latest, true)).toBe(copy);
    expect(founder.deps.docs.getState().tabs.find((t) => t.id === copy)?.content).toBe("two");
    founder.deps.docs.getState().deleteTab(copy);
    const reopened = (await state(founder).adoptPrompt(latest, true))!;
    expect(reopened).not.toBe(copy);
    expect(state(founder).cfg?.adopted?.[shared.id]).toBe(reopened);
    expect(founder.stored.record).toMatchObject({ adopted: { [shared.id]: reopened } });
  });
});

describe("activity and history", () => {
  it("names things as they were called at the time, and lists an item's versions", async () => {
    const [founder, member] = await Promise.all([generateIdentity(), generateIdentity()]);
    const folder = memoryFolder();
    await writeGenesis(folder, founder, "Team", "team-1", "Fiona");
    const actor = { folder, me: founder, founder: founder.id };
    await admitMember(actor, { identity: publicIdentity(member), name: "Max", at: 1 }, false);
    await writeEntry(folder, founder, "member-update", { id: member.id, name: "Maxi" });
    await createTeamArea(actor, { id: "area-1", name: "Old" });
    await writeEntry(folder, founder, "area-update", { areaId: "area-1", name: "New" });
    const text = (content: string) =>
      JSON.stringify({ v: 1, kind: "snippet", id: "block-0001", title: "B", content, version: 1 });
    await putContent(actor, "area-1", "block-0001", text("one"));
    await putContent(actor, "area-1", "block-0001", text("two"));
    await putContent(actor, "area-1", "block-0001", null);
    await writeEntry(folder, member, "lease-set", { hours: 5 });
    const view = (await replayTeam(folder))!;
    const ring = await unwrapMyKeys(view, founder);
    const rows = await buildActivity(view, ring);
    expect(rows.map((r) => r.what)).toEqual([
      { k: "member-add", name: "Max", admin: false },
      { k: "member-rename", name: "Maxi" },
      { k: "area-create", name: "Old" },
      { k: "area-rename", name: "New" },
      { k: "item", op: "create", type: "block", title: "B", area: "New" },
      { k: "item", op: "update", type: "block", title: "B", area: "New" },
      { k: "item", op: "delete", type: "block", title: "B", area: "New" },
      { k: "lease", hours: 5 },
    ]);
    expect(rows.at(-1)?.error).toBe("keine Berechtigung");
    expect(rows[1].key).toBe(`${founder.id}#2:0`);
    expect(rows.filter((r) => r.content)).toHaveLength(3);

    const history = await itemHistory(view, ring, "area-1", "block-0001");
    expect(history.map((v) => [v.deleted, v.content, v.rev])).toEqual([
      [true, "", 0],
      [false, "two", 1],
      [false, "one", 1],
    ]);
    expect(await itemHistory(view, [], "area-1", "block-0001")).toEqual([]);
  });
});
