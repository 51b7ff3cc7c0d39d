import { describe, expect, it } from "vitest";
import { p256 } from "@noble/curves/nist.js";
import { sha256 } from "@noble/hashes/sha2.js";
import { hkdf } from "@noble/hashes/hkdf.js";
import { pbkdf2 } from "@noble/hashes/pbkdf2.js";
import { gcm } from "@noble/ciphers/aes.js";
import * as labels from "./labels";
import { fromB64u, toB64u } from "./encoding";
import {
  fingerprint,
  generateIdentity,
  memberIdOf,
  newAreaKey,
  openContent,
  privateScalars,
  protectWithPassword,
  publicIdentity,
  restoreIdentity,
  sealContent,
  signRecord,
  unlockWithPassword,
  unwrapAreaKey,
  validIdentity,
  verifyRecord,
  wrapAreaKey,
  type MemberIdentity,
  type UnlockedIdentity,
} from "./crypto";

// The independent side: Node's own base64url, the @noble primitives, and the label texts written
// out here rather than imported, so a label or a composed text changed in the code is caught.
const b64u = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64url");
const unb64u = (text: string) => new Uint8Array(Buffer.from(text, "base64url"));
const enc = (text: string) => new TextEncoder().encode(text);
const MEMBER = "kavrin.member.v01";
const AREA = "kavrin.area.v01";
const WRAP = "kavrin.wrap.v01";
const PROTECT = "kavrin.protect.v01";

interface NobleMember {
  pub: MemberIdentity;
  signSecret: Uint8Array;
  boxSecret: Uint8Array;
}

function nobleMember(): NobleMember {
  const signSecret = p256.utils.randomSecretKey();
  const boxSecret = p256.utils.randomSecretKey();
  const sign = b64u(p256.getPublicKey(signSecret, false));
  const box = b64u(p256.getPublicKey(boxSecret, false));
  const id = b64u(sha256(enc(`${MEMBER}|${sign}|${box}`))).slice(0, 22);
  return { pub: { id, sign, box }, signSecret, boxSecret };
}

const secretOf = (identity: UnlockedIdentity, which: "signPriv" | "boxPriv") =>
  unb64u(identity[which].d);

describe("labels", () => {
  it("are fixed ASCII texts of the agreed lengths, all different", () => {
    expect([
      labels.MEMBER_LABEL,
      labels.AREA_LABEL,
      labels.WRAP_LABEL,
      labels.PROTECT_LABEL,
    ]).toEqual([MEMBER, AREA, WRAP, PROTECT]);
    expect([MEMBER.length, AREA.length, WRAP.length, PROTECT.length]).toEqual([17, 15, 15, 18]);
    expect(new Set([MEMBER, AREA, WRAP, PROTECT]).size).toBe(4);
  });
});

describe("base64url", () => {
  it("round-trips every length against Node's encoder", () => {
    for (let n = 0; n < 40; n++) {
      const bytes = crypto.getRandomValues(new Uint8Array(n));
      expect(toB64u(bytes)).toBe(b64u(bytes));
      expect(fromB64u(b64u(bytes))).toEqual(bytes);
    }
  });

  it.each([["AA=="], ["AA="], ["a+b/"], ["A"], ["ABCDE"], ["AB"], ["AAB"], ["a b"], [5], [null]])(
    "refuses %j",
    (text) => {
      expect(() => fromB64u(text)).toThrow();
    },
  );
});

describe("identities", () => {
  it("computes the member id like an independent SHA-256", async () => {
    const m = nobleMember();
    expect(await memberIdOf(m.pub.sign, m.pub.box)).toBe(m.pub.id);
    expect(await validIdentity(m.pub)).toBe(true);
    const mine = await generateIdentity();
    expect(mine.id).toBe(b64u(sha256(enc(`${MEMBER}|${mine.sign}|${mine.box}`))).slice(0, 22));
    expect(mine.id).toHaveLength(22);
    expect([mine.sign.length, mine.box.length]).toEqual([87, 87]);
  });

  it("is invalid when a key changes or has the wrong length", async () => {
    const m = nobleMember().pub;
    const flip = (t: string, i: number) =>
      t.slice(0, i) + (t[i] === "A" ? "B" : "A") + t.slice(i + 1);
    const point = unb64u(m.sign);
    const cases: unknown[] = [
      { ...m, sign: flip(m.sign, 40) },
      { ...m, box: flip(m.box, 10) },
      { ...m, id: flip(m.id, 0) },
      { ...m, sign: b64u(point.subarray(0, 64)) },
      { ...m, sign: b64u(new Uint8Array([...point, 0])) },
      { ...m, sign: m.sign + "=" },
      { id: m.id, sign: m.sign },
      null,
      "text",
    ];
    for (const c of cases) expect(await validIdentity(c)).toBe(false);
    // A wrong length fails even when the id is recomputed for it.
    const short = b64u(point.subarray(0, 64));
    expect(
      await validIdentity({ id: await memberIdOf(short, m.box), sign: short, box: m.box }),
    ).toBe(false);
  });

  it("groups the fingerprint", () => {
    expect(fingerprint("abcdEFGHijkl-_01rest")).toBe("abcd·EFGH·ijkl·-_01");
  });
});

describe("signed records", () => {
  it("are accepted by an independent verifier and accept its signatures", async () => {
    const me = await generateIdentity();
    const record = await signRecord(me, { b: [1, "x"], a: null });
    expect(record.payload).toBe('{"b":[1,"x"],"a":null}');
    expect(record.sig).toHaveLength(86);
    const message = enc(`${me.id}|${record.payload}`);
    expect(p256.verify(unb64u(record.sig), message, unb64u(me.sign), { lowS: false })).toBe(true);

    const other = nobleMember();
    const payload = '{"kind":"x"}';
    const sig = p256.sign(enc(`${other.pub.id}|${payload}`), other.signSecret);
    expect(await verifyRecord({ author: other.pub.id, payload, sig: b64u(sig) }, other.pub)).toBe(
      true,
    );
  });

  it("fails on every change", async () => {
    const me = await generateIdentity();
    const other = await generateIdentity();
    const good = await signRecord(me, { x: 1 });
    const flippedSig =
      good.sig.slice(0, 10) + (good.sig[10] === "A" ? "B" : "A") + good.sig.slice(11);
    const cases: [unknown, MemberIdentity][] = [
      [{ ...good, payload: '{"x": 1}' }, me],
      [{ ...good, sig: flippedSig }, me],
      [{ ...good, sig: good.sig.slice(0, 84) }, me],
      [{ ...good, author: other.id }, me],
      [good, publicIdentity(other)],
      [good, { ...publicIdentity(me), id: other.id }],
      [{ ...good, payload: 5 }, me],
      [null, me],
    ];
    expect(await verifyRecord(good, publicIdentity(me))).toBe(true);
    for (const [record, identity] of cases) {
      expect(await verifyRecord(record as never, identity)).toBe(false);
    }
  });
});

describe("sealed content", () => {
  it("opens with an independent AES-GCM and opens what it sealed", async () => {
    const key = newAreaKey("area-1", 3);
    expect(key.key).toHaveLength(43);
    const sealed = await sealContent(key, "Grüße {{name}}");
    expect(sealed.gen).toBe(3);
    expect(sealed.iv).toHaveLength(16);
    const aad = enc(`${AREA}|area-1|3`);
    const plain = gcm(unb64u(key.key), unb64u(sealed.iv), aad).decrypt(unb64u(sealed.data));
    expect(new TextDecoder().decode(plain)).toBe("Grüße {{name}}");

    const iv = crypto.getRandomValues(new Uint8Array(12));
    const data = gcm(unb64u(key.key), iv, aad).encrypt(enc("von außen"));
    expect(await openContent(key, { gen: 3, iv: b64u(iv), data: b64u(data) })).toBe("von außen");
  });

  it("gives nothing for every mismatch", async () => {
    const key = newAreaKey("area-1", 2);
    const sealed = await sealContent(key, "text");
    const badUtf8 = gcm(unb64u(key.key), unb64u(sealed.iv), enc(`${AREA}|area-1|2`)).encrypt(
      new Uint8Array([0xff, 0xfe]),
    );
    const cases: [string, () => Promise<string | undefined>][] = [
      ["other generation", () => openContent({ ...key, gen: 3 }, sealed)],
      ["sealed generation edited", () => openContent({ ...key, gen: 3 }, { ...sealed, gen: 3 })],
      ["other area, same generation", () => openContent({ ...key, areaId: "area-2" }, sealed)],
      ["other key", () => openContent(newAreaKey("area-1", 2), sealed)],
      ["data edited", () => openContent(key, { ...sealed, data: "A" + sealed.data.slice(1) })],
      ["iv not base64url", () => openContent(key, { ...sealed, iv: sealed.iv + "=" })],
      ["invalid UTF-8", () => openContent(key, { ...sealed, data: b64u(badUtf8) })],
    ];
    expect(await openContent(key, sealed)).toBe("text");
    for (const [name, open] of cases) expect(await open(), name).toBeUndefined();
  });
});

describe("wrapped keys", () => {
  it("unwrap with an independent ECDH, HKDF and AES-GCM, and the other way round", async () => {
    const recipient = nobleMember();
    const key = newAreaKey("area-9", 12);
    const wrapped = await wrapAreaKey(key, recipient.pub);
    expect([wrapped.epk.length, wrapped.iv.length, wrapped.data.length]).toEqual([87, 16, 64]);
    const info = enc(`${WRAP}|${recipient.pub.id}|area-9|12`);
    const shared = p256.getSharedSecret(recipient.boxSecret, unb64u(wrapped.epk)).subarray(1, 33);
    const aes = hkdf(sha256, shared, new Uint8Array(0), info, 32);
    expect(b64u(gcm(aes, unb64u(wrapped.iv), info).decrypt(unb64u(wrapped.data)))).toBe(key.key);

    const me = await generateIdentity();
    const ephemeral = p256.utils.randomSecretKey();
    const myInfo = enc(`${WRAP}|${me.id}|area-9|12`);
    const sharedMine = p256.getSharedSecret(ephemeral, unb64u(me.box)).subarray(1, 33);
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const data = gcm(hkdf(sha256, sharedMine, new Uint8Array(0), myInfo, 32), iv, myInfo).encrypt(
      unb64u(key.key),
    );
    const foreign = {
      to: me.id,
      areaId: "area-9",
      gen: 12,
      epk: b64u(p256.getPublicKey(ephemeral, false)),
      iv: b64u(iv),
      data: b64u(data),
    };
    expect(await unwrapAreaKey(foreign, me)).toEqual(key);
  });

  it("gives nothing when copied to another recipient, area or generation", async () => {
    const me = await generateIdentity();
    const other = await generateIdentity();
    const key = newAreaKey("area-1", 1);
    const mine = await wrapAreaKey(key, me);
    const theirs = await wrapAreaKey(key, other);
    const cases: [string, unknown][] = [
      ["addressed to another member", theirs],
      ["edited to name me", { ...theirs, to: me.id }],
      ["other area", { ...mine, areaId: "area-2" }],
      ["other generation", { ...mine, gen: 2 }],
      ["generation as text", { ...mine, gen: "1" }],
      ["other ephemeral key", { ...mine, epk: theirs.epk }],
      ["data cut", { ...mine, data: mine.data.slice(0, 43) }],
    ];
    expect(await unwrapAreaKey(mine, me)).toEqual(key);
    for (const [name, wrapped] of cases) {
      expect(await unwrapAreaKey(wrapped as never, me), name).toBeUndefined();
    }
    await expect(wrapAreaKey(key, { ...publicIdentity(me), box: "AAAA" })).rejects.toThrow();
  });
});

describe("private keys", () => {
  it("restores an identity from independently made scalars", async () => {
    const m = nobleMember();
    const restored = await restoreIdentity(m.pub, {
      s: b64u(m.signSecret),
      b: b64u(m.boxSecret),
    });
    const record = await signRecord(restored, { hello: 1 });
    expect(await verifyRecord(record, m.pub)).toBe(true);
    const me = await generateIdentity();
    expect(privateScalars(me)).toEqual({ s: me.signPriv.d, b: me.boxPriv.d });
    expect(b64u(p256.getPublicKey(secretOf(me, "signPriv"), false))).toBe(me.sign);
  });

  it.each([
    ["scalars of another identity", "other"],
    ["sign scalar of another identity", "mixed"],
    ["missing scalars", "missing"],
    ["scalar not text", "number"],
  ])("refuses %s", async (_name, kind) => {
    const me = await generateIdentity();
    const other = await generateIdentity();
    const scalars = {
      other: privateScalars(other),
      mixed: { s: other.signPriv.d, b: me.boxPriv.d },
      missing: undefined,
      number: { s: 5, b: me.boxPriv.d },
    }[kind];
    await expect(restoreIdentity(me, scalars)).rejects.toThrow("invalid");
  });
});

describe("password protection", () => {
  const iterations = 100_000;

  it("is opened by an independent PBKDF2 and AES-GCM, and opens what they made", async () => {
    const me = await generateIdentity();
    const password = "correct horse battery";
    const record = await protectWithPassword(me, privateScalars(me), password, iterations);
    expect(record).toMatchObject({ v: 1, iter: iterations });
    expect([record.salt.length, record.iv.length]).toEqual([22, 16]);
    const key = pbkdf2(sha256, enc(password), unb64u(record.salt), { c: iterations, dkLen: 32 });
    const plain = gcm(key, unb64u(record.iv), enc(`${PROTECT}|${me.id}`)).decrypt(
      unb64u(record.data),
    );
    expect(JSON.parse(new TextDecoder().decode(plain))).toEqual(privateScalars(me));

    const salt = crypto.getRandomValues(new Uint8Array(16));
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const foreignKey = pbkdf2(sha256, enc(password), salt, { c: iterations, dkLen: 32 });
    const data = gcm(foreignKey, iv, enc(`${PROTECT}|${me.id}`)).encrypt(
      enc(JSON.stringify(privateScalars(me))),
    );
    const foreign = {
      v: 1 as const,
      iter: iterations,
      salt: b64u(salt),
      iv: b64u(iv),
      data: b64u(data),
    };
    const unlocked = await unlockWithPassword(publicIdentity(me), foreign, password);
    expect(unlocked).toEqual(me);
  });

  it("enforces the password length and normalises the password", async () => {
    const me = await generateIdentity();
    await expect(
      protectWithPassword(me, privateScalars(me), "x".repeat(11), iterations),
    ).rejects.toThrow("short");
    const composed = "caf\u00e9-passwort";
    const decomposed = "cafe\u0301-passwort";
    const record = await protectWithPassword(me, privateScalars(me), composed, iterations);
    expect((await unlockWithPassword(me, record, decomposed))?.id).toBe(me.id);
    const twelve = await protectWithPassword(me, privateScalars(me), "x".repeat(12), iterations);
    expect((await unlockWithPassword(me, twelve, "x".repeat(12)))?.id).toBe(me.id);
  });

  it("gives nothing for a wrong password, a damaged record or bad iterations", async () => {
    const me = await generateIdentity();
    const other = await generateIdentity();
    const password = "long enough password";
    const record = await protectWithPassword(me, privateScalars(me), password, iterations);
    const lowIter = await protectWithPassword(me, privateScalars(me), password, 99_999);
    const cases: [string, unknown, string, MemberIdentity][] = [
      ["wrong password", record, password + "!", me],
      ["other member's id", record, password, other],
      ["99,999 iterations", lowIter, password, me],
      ["5,000,001 iterations", { ...record, iter: 5_000_001 }, password, me],
      ["fractional iterations", { ...record, iter: 600000.5 }, password, me],
      ["version 2", { ...record, v: 2 }, password, me],
      ["salt edited", { ...record, salt: b64u(new Uint8Array(16)) }, password, me],
      ["data missing", { ...record, data: undefined }, password, me],
    ];
    for (const [name, protect, pw, identity] of cases) {
      expect(await unlockWithPassword(identity, protect as never, pw), name).toBeUndefined();
    }
  });
});
