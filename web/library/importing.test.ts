import { deflateRawSync } from "node:zlib";
import { beforeEach, describe, expect, it } from "vitest";
import { langStore } from "../i18n/langStore";
import { docFixture, item, storeWith, tab } from "../testing/docFixture";
import {
  classifyPackItems,
  decodeSharedText,
  findLibMatch,
  importBlock,
  importPack,
  updateFromImport,
} from "./importing";
import { encodeBlockCode, toSharePayload, type PackPayload, type SharePayload } from "./shareCode";

const payload = (fields: Partial<SharePayload> = {}): SharePayload => ({
  v: 1,
  kind: "snippet",
  id: "shared-0001",
  title: "Geteilt",
  content: "neu",
  version: 7,
  ...fields,
});

const packOf = (items: SharePayload[], prompts: PackPayload["prompts"] = []): PackPayload => ({
  v: 1,
  id: "pack-0001",
  title: "  Mein Paket ",
  description: "",
  lang: "",
  version: 1,
  items,
  prompts,
});

const codeOf = (prefix: string, value: unknown) =>
  prefix + deflateRawSync(JSON.stringify(value)).toString("base64url");

beforeEach(() => langStore.setState({ lang: "de" }));

describe("block import", () => {
  it("a new payload becomes version 1 with the shared id as origin, outside every project", () => {
    // The active tab is filed in project P: an import still applies everywhere.
    const store = storeWith({ ...docFixture(), activeId: "t1" });
    const added = importBlock(payload(), { folderId: "f1" }, false, store);
    expect(added).toMatchObject({
      version: 1,
      origin: "shared-0001",
      folderId: "f1",
      title: "Geteilt",
    });
    expect(added.projectIds).toBeUndefined();
    expect(store.getState().library.at(-1)).toEqual(added);
    const limited = importBlock(payload(), { folderId: "gone", projectIds: ["Q"] }, false, store);
    expect(limited.folderId).toBeUndefined();
    expect(limited.projectIds).toEqual(["Q"]);
  });

  it("sharing an imported item onward keeps the first sharer's id, which matches at home", () => {
    const store = storeWith();
    const added = importBlock(payload({ id: "b1-origin-x" }), {}, false, store);
    expect(toSharePayload(added).id).toBe("b1-origin-x");
    const home = [item("b1-origin-x")];
    expect(findLibMatch(home, toSharePayload(added))).toBe(home[0]);
  });

  it("a copy carries the copy title and the same origin; the older item matches first", () => {
    const store = storeWith({ ...docFixture(), library: [item("x", { origin: "shared-0001" })] });
    const copy = importBlock(payload(), {}, true, store);
    expect(copy.title).toBe("Geteilt (Kopie)");
    expect(copy.origin).toBe("shared-0001");
    expect(findLibMatch(store.getState().library, payload())?.id).toBe("x");
  });

  it("an update raises the local version by one and keeps the old text in the history", () => {
    const local = item("x", { title: "Lokal", content: "alt", version: 2, origin: undefined });
    const store = storeWith({ ...docFixture(), library: [local] });
    updateFromImport(local, payload({ id: "x", content: "neu", version: 9 }), store);
    const next = store.getState().library[0];
    expect(next).toMatchObject({ title: "Lokal", content: "neu", version: 3, origin: "x" });
    expect(next.history?.[0]).toMatchObject({ v: 2, title: "Lokal", content: "alt" });
  });

  it("an update counts from the stored item, not from a copy taken earlier", () => {
    const opened = item("x", { content: "alt", version: 2, origin: "o-1" });
    const store = storeWith({ ...docFixture(), library: [opened] });
    // A sync brings version 5 while the dialog still shows the item it read at opening.
    store.getState().updateLib("x", { content: "sync", version: 5 });
    updateFromImport(opened, payload({ id: "o-1" }), store);
    expect(store.getState().library[0]).toMatchObject({
      version: 6,
      content: "neu",
      origin: "o-1",
    });
  });
});

describe("pack import", () => {
  const library = () => [
    item("same", { origin: "p-same-1", content: "gleich" }),
    item("changed-1", { content: "alt" }),
  ];
  const items = [
    payload({ id: "p-same-1", content: "gleich" }),
    payload({ id: "changed-1", content: "neu" }),
    payload({ id: "p-new-01", title: "Neu", content: "frisch" }),
  ];

  it("classifies items as new, unchanged and changed, whatever title or version", () => {
    const states = classifyPackItems(library(), packOf(items)).map((c) => [
      c.doc.id,
      c.state,
      c.existing?.id ?? null,
    ]);
    expect(states).toEqual([
      ["p-same-1", "same", "same"],
      ["changed-1", "changed", "changed-1"],
      ["p-new-01", "new", null],
    ]);
  });

  it("puts new items into the folder named like the pack, updates changed ones and opens new prompts", () => {
    const fields = docFixture();
    const store = storeWith({
      ...fields,
      library: library(),
      libFolders: [{ id: "f1", name: "mein paket" }],
      tabs: [...fields.tabs, tab("closed", { title: "Beispiel", content: "x", open: false })],
    });
    const pack = packOf(items, [
      { title: "Beispiel", content: "x" },
      { title: "Zwei", content: "y" },
      { title: "Zwei", content: "y" },
    ]);
    const classified = classifyPackItems(store.getState().library, pack);
    const result = importPack(pack, classified, { update: true, prompts: true }, store);
    expect(result).toEqual({ added: 1, updated: 1, tabs: 2 });
    const s = store.getState();
    expect(s.libFolders).toHaveLength(1);
    expect(s.library.at(-1)).toMatchObject({
      title: "Neu",
      folderId: "f1",
      version: 1,
      origin: "p-new-01",
    });
    expect(s.library.find((i) => i.id === "changed-1")).toMatchObject({
      content: "neu",
      version: 2,
    });
    expect(s.tabs.filter((t) => t.title === "Zwei")).toHaveLength(2);
    expect(s.activeId).toBe(s.tabs.at(-1)!.id);
  });

  it("without new items creates no folder, and with the switches off changes nothing", () => {
    const store = storeWith({ ...docFixture(), library: library(), libFolders: [] });
    const pack = packOf(items.slice(0, 2), [{ title: "P", content: "p" }]);
    const before = store.getState();
    const result = importPack(
      pack,
      classifyPackItems(before.library, pack),
      { update: false, prompts: false },
      store,
    );
    expect(result).toEqual({ added: 0, updated: 0, tabs: 0 });
    expect(store.getState()).toBe(before);
  });

  it("creates the pack's folder when none has its name", () => {
    const store = storeWith({ ...docFixture(), library: [] });
    const pack = packOf([items[2]]);
    importPack(pack, classifyPackItems([], pack), { update: true, prompts: true }, store);
    const folder = store.getState().libFolders.at(-1)!;
    expect(folder.name).toBe("  Mein Paket ");
    expect(store.getState().library[0].folderId).toBe(folder.id);
    expect(store.getState().library[0].projectIds).toBeUndefined();
  });
});

describe("decodeSharedText", () => {
  const block = payload();
  const pack = packOf([payload({ id: "p-new-01" })]);

  it.each([
    ["a blank text", async () => " \n\t", { kind: "none" }],
    ["a text without prefix", async () => "Hallo", { kind: "problem", problem: "noCode" }],
    [
      "a pack prefix followed by a blank, and no block",
      async () => "KVL1. hier",
      { kind: "problem", problem: "noCode" },
    ],
    [
      "a block amid a chat",
      async () => `Hier: ${await encodeBlockCode(block)} danke`,
      { kind: "block", payload: block },
    ],
    [
      "a pack prefix then a blank, then a block",
      async () => `KVL1. und ${await encodeBlockCode(block)}`,
      { kind: "block", payload: block },
    ],
    [
      "both codes",
      async () => `${await encodeBlockCode(block)}\n\n${codeOf("KVL1.", pack)}`,
      { kind: "pack", pack: { ...pack, title: "Mein Paket" } },
    ],
    [
      "a broken pack and a good block",
      async () => `KVL1.abcd\n\n${await encodeBlockCode(block)}`,
      { kind: "problem", problem: "invalid" },
    ],
    [
      "a block too big",
      async () => codeOf("KVS1.", { ...block, content: "€".repeat(30_000) }),
      { kind: "problem", problem: "tooBig" },
    ],
    ["a broken block", async () => "KVS1.abcd", { kind: "problem", problem: "invalid" }],
  ])("%s", async (_name, make, expected) => {
    expect(await decodeSharedText(await make())).toEqual(expected);
  });

  it("decodes a code the chat wrapped, and not when words follow its last piece", async () => {
    const code = await encodeBlockCode(
      payload({ content: "Ein längerer Text, der umbricht. ".repeat(30) }),
    );
    const pieces = code.match(/.{1,60}/g)!;
    expect(await decodeSharedText(`Hallo ${pieces.join("\n")}\n\nGruß`)).toEqual({
      kind: "block",
      payload: payload({ content: "Ein längerer Text, der umbricht. ".repeat(30) }),
    });
    const last = pieces.length - 1;
    const spoilt = [...pieces.slice(0, last), `${pieces[last]} Gruß`].join("\n");
    expect(await decodeSharedText(`Hallo ${spoilt}`)).toEqual({
      kind: "problem",
      problem: "invalid",
    });
  });
});
