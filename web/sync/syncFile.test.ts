import { describe, expect, it } from "vitest";
import { SYNC_ID_LABEL, SYNC_LABEL } from "./constants";
import { emptySyncData, type SyncData } from "./merge";
import {
  deriveSyncKey,
  fromBase64,
  gzip,
  openSyncFile,
  sealSyncFile,
  syncFilePath,
  syncIdOf,
  toBase64,
} from "./syncFile";

const SECRET = "ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567";
const content: SyncData = {
  library: [{ id: "a", kind: "snippet", title: "Grüße", content: "x\u{1F600}", version: 2 }],
  folders: [{ id: "f", name: "F" }],
  nodes: [{ id: "P", parentId: null, kind: "project", name: "P" }],
  docs: [],
};

const bytes = (n: number, fill = 7) => new Uint8Array(n).fill(fill);

/** An envelope whose payload is the given bytes, encrypted correctly under SECRET. */
async function sealedBytes(plain: Uint8Array<ArrayBuffer>, secret = SECRET): Promise<string> {
  const salt = bytes(16, 1);
  const iv = bytes(12, 2);
  const key = await deriveSyncKey(secret, salt);
  const data = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, plain));
  return JSON.stringify({
    format: "kavrin-sync",
    v: 1,
    salt: toBase64(salt),
    iv: toBase64(iv),
    data: toBase64(data),
  });
}

async function codeOf(text: string, secret = SECRET): Promise<string> {
  try {
    await openSyncFile(secret, text);
    return "opened";
  } catch (error) {
    return (error as Error).message;
  }
}

const envelope = (fields: Record<string, unknown>) =>
  JSON.stringify({
    format: "kavrin-sync",
    v: 1,
    salt: toBase64(bytes(16)),
    iv: toBase64(bytes(12)),
    data: toBase64(bytes(32)),
    ...fields,
  });

describe("the sync file", () => {
  it("opens what it sealed; two seals of one content differ", async () => {
    const first = await sealSyncFile(SECRET, content);
    const second = await sealSyncFile(SECRET, content);
    expect(first).not.toBe(second);
    expect(Object.keys(JSON.parse(first))).toEqual(["format", "v", "salt", "iv", "data"]);
    expect(await openSyncFile(SECRET, first)).toEqual(content);
    expect(await openSyncFile(SECRET, second)).toEqual(content);
  });

  it("fails with the code of the first failing check", async () => {
    const sealed = JSON.parse(await sealSyncFile(SECRET, content));
    const flipped = fromBase64(sealed.data);
    flipped[5] ^= 1;
    const cases: [string, string | Promise<string>, string?][] = [
      ["not JSON", "{nope", "format"],
      ["not an object", "[1]", "format"],
      ["another format", envelope({ format: "kavrin-team" }), "format"],
      ["no salt", envelope({ salt: undefined }), "format"],
      ["empty salt", envelope({ salt: "" }), "format"],
      ["iv not a text", envelope({ iv: 12 }), "format"],
      ["v 2 without salt is format, not newer", envelope({ v: 2, salt: undefined }), "format"],
      ["v 2", envelope({ v: 2, data: "!!" }), "newer"],
      ["v as text", envelope({ v: "1" }), "newer"],
      ["no v", envelope({ v: undefined }), "newer"],
      ["salt not base64", envelope({ salt: "ab$d" }), "corrupt"],
      ["data not base64", envelope({ data: "A" }), "corrupt"],
      ["salt of blanks", envelope({ salt: "    " }), "corrupt"],
      ["iv of 16 bytes", envelope({ iv: toBase64(bytes(16)) }), "corrupt"],
      ["data of 15 bytes", envelope({ data: toBase64(bytes(15)) }), "corrupt"],
      ["another secret", JSON.stringify(sealed), "key"],
      ["a changed byte", JSON.stringify({ ...sealed, data: toBase64(flipped) }), "key"],
      ["not gzip", sealedBytes(new TextEncoder().encode('{"library":[]}')), "corrupt"],
      [
        "gzip but not JSON",
        gzip(new TextEncoder().encode("{x")).then((z) => sealedBytes(z)),
        "corrupt",
      ],
      ["JSON null", gzip(new TextEncoder().encode("null")).then((z) => sealedBytes(z)), "corrupt"],
    ];
    for (const [name, text, want] of cases) {
      const secret = name === "another secret" ? "another secret" : SECRET;
      expect(await codeOf(await text, secret), name).toBe(want);
    }
  });

  it("opens a payload without folders with folders empty, ignoring other keys", async () => {
    const payload = '{"library":[{"id":"a"}],"nodes":[],"docs":[],"__proto__":{"x":1},"extra":1}';
    const text = await sealedBytes(await gzip(new TextEncoder().encode(payload)));
    const opened = await openSyncFile(SECRET, text);
    expect(opened).toEqual({ library: [{ id: "a" }], folders: [], nodes: [], docs: [] });
    expect(Object.getPrototypeOf(opened)).toBe(Object.prototype);
  });

  it("turns invalid UTF-8 in the payload into replacement characters", async () => {
    const raw = new Uint8Array([
      ...new TextEncoder().encode('{"docs":[{"t":"'),
      0xff,
      ...new TextEncoder().encode('"}]}'),
    ]);
    const opened = await openSyncFile(SECRET, await sealedBytes(await gzip(raw)));
    expect(opened.docs).toEqual([{ t: "\uFFFD" }]);
  });

  it("seals an empty content", async () => {
    expect(await openSyncFile(SECRET, await sealSyncFile(SECRET, emptySyncData()))).toEqual(
      emptySyncData(),
    );
  });
});

describe("labels and ids", () => {
  it("keeps the fixed labels at their lengths", () => {
    expect(SYNC_LABEL).toMatch(/^[\x20-\x7e]{22}$/);
    expect(SYNC_ID_LABEL).toMatch(/^[\x20-\x7e]{23}$/);
  });

  it("gives one Sync ID per secret", async () => {
    const id = await syncIdOf(SECRET);
    expect(id).toMatch(/^[0-9A-F]{4}-[0-9A-F]{4}$/);
    expect(await syncIdOf(SECRET)).toBe(id);
    expect(await syncIdOf(`${SECRET}x`)).not.toBe(id);
    const digest = new Uint8Array(
      await crypto.subtle.digest("SHA-256", new TextEncoder().encode(SYNC_ID_LABEL + SECRET)),
    );
    const hex = [...digest.slice(0, 4)].map((b) => b.toString(16).padStart(2, "0")).join("");
    expect(id).toBe(`${hex.slice(0, 4)}-${hex.slice(4)}`.toUpperCase());
  });

  it("puts the file at the folder without its trailing separators", () => {
    for (const dir of ["/home/u/Sync", "/home/u/Sync/", "/home/u/Sync//", "/home/u/Sync\\/\\"]) {
      expect(syncFilePath(dir)).toBe("/home/u/Sync/kavrin.kvsync");
    }
  });
});
