import { deflateRawSync, deflateSync, inflateRawSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { libraryItemRecord } from "../store/records";
import {
  decodeBlockCode,
  decodePackCode,
  encodeBlockCode,
  findCodeCandidates,
  shareableBlockCode,
  ShareCodeError,
  toSharePayload,
  validateBlockPayload,
  validatePackPayload,
  type ShareCodeReason,
  type SharePayload,
} from "./shareCode";

/** A code made by another encoder than ours (node's zlib), from the exact JSON text. */
function codeOf(prefix: string, json: string | Buffer, level = 6): string {
  return prefix + deflateRawSync(json, { level }).toString("base64url");
}

function block(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    v: 1,
    kind: "snippet",
    id: "block-0001",
    title: "Gruß",
    content: "Hallo",
    version: 2,
    ...fields,
  };
}

function pack(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return { v: 1, id: "pack-0001", title: "Paket", items: [block()], ...fields };
}

async function reason(run: Promise<unknown>): Promise<ShareCodeReason | "resolved"> {
  try {
    await run;
    return "resolved";
  } catch (error) {
    expect(error).toBeInstanceOf(ShareCodeError);
    expect((error as ShareCodeError).message).toBe((error as ShareCodeError).reason);
    return (error as ShareCodeError).reason;
  }
}

// Made with Python's zlib (levels 6, 0 = stored blocks, and 9): readers accept any raw deflate.
const VECTORS = {
  snippet:
    "KVS1.q1YqU7Iy1FHKzsxLUbJSKs7LLChILVHSUcoEcRMNk4ySjVNMdFNN08yAgiWZJTmpQHH3osN7Ds9PVTi0OiS1uOTQboUP82c2AeWT8_NKUvNKgCo8EnNy8hWqq_MSc1NraxVj8hISErKKY_IqwKyYPKDistSi4sz8PCUr41oA",
  template:
    "KVS1.AY4Acf97InYiOjEsImtpbmQiOiJ0ZW1wbGF0ZSIsImlkIjoiVG1wbF8wMDAxIiwidGl0bGUiOiIgIEJyaWVmXHUwMDAxXHUwMDAyYW4gWCAgIiwiY29udGVudCI6IlNlaHIgZ2VlaHJ0ZVx1MDAwMCBEYW1lbiIsInZlcnNpb24iOjIuNSwiZXh0cmEiOnRydWV9",
  pack: "KVL1.XY6xDoJADIZfxXTGBIiLjCSuLm4qwwUa0wDlclfQSO7dLYoJsLVf2-_vCANkSQRUQQbWlPU-juMEIhCSBpVdxDhBp6RCXzqyQh0rvz6RdrnpvSAx6rgx_FBeTfWAzn_XDmoWbD1kt3FOqomnLM9kLQrM0dPWNvpE7LUtOxZkUZAs1UmINkpV2MYIbp3pwjm9vXKmd15aj6GIwLqutfJ7-n-YI3lL2KyOz728cTeOrxAgFOED",
};

describe("known-answer vectors", () => {
  it("decode to their payloads", async () => {
    expect(await decodeBlockCode(VECTORS.snippet)).toEqual({
      v: 1,
      kind: "snippet",
      id: "a1b2c3d4-e5f6",
      title: "Grüße «Test» 🙂",
      content: "Hallo {{name}}!\n```js\nx\n```\n",
      version: 3,
    });
    // Control runs become one blank, NUL goes, 2.5 is no version, the extra key is dropped.
    const template = await decodeBlockCode(`\n  ${VECTORS.template} \r\n`);
    expect(template).toEqual({
      v: 1,
      kind: "template",
      id: "Tmpl_0001",
      title: "Brief an X",
      content: "Sehr geehrte Damen",
      version: 1,
    });
    expect(Object.keys(template)).toEqual(["v", "kind", "id", "title", "content", "version"]);
    expect(await decodePackCode(VECTORS.pack)).toEqual({
      v: 1,
      id: "pack-0001",
      title: "Starter",
      description: "Zwei Bausteine",
      lang: "de",
      version: 4,
      items: [
        { v: 1, kind: "snippet", id: "item-0001", title: "Eins", content: "1", version: 1 },
        { v: 1, kind: "template", id: "item-0002", title: "Zwei", content: "2\n", version: 9 },
      ],
      prompts: [{ title: "Beispiel", content: "Nutze {{x}}" }],
    });
  });

  it("encode to the exact JSON text in a raw deflate stream, base64url without padding", async () => {
    const payload: SharePayload = {
      v: 1,
      kind: "snippet",
      id: "a1b2c3d4-e5f6",
      title: "Grüße «Test» 🙂",
      content: "Hallo {{name}}!\n```js\nx\n```\n",
      version: 3,
    };
    // Keys in a different order on the way in still come out in the fixed order.
    const shuffled = {
      version: 3,
      content: payload.content,
      title: payload.title,
      id: payload.id,
      kind: payload.kind,
      v: 1,
    } as SharePayload;
    const code = await encodeBlockCode(shuffled);
    expect(code.startsWith("KVS1.")).toBe(true);
    const body = code.slice(5);
    expect(body).toMatch(/^[A-Za-z0-9_-]+$/);
    expect(inflateRawSync(Buffer.from(body, "base64url")).toString("utf8")).toBe(
      '{"v":1,"kind":"snippet","id":"a1b2c3d4-e5f6","title":"Grüße «Test» 🙂","content":"Hallo {{name}}!\\n```js\\nx\\n```\\n","version":3}',
    );
    expect(await decodeBlockCode(code)).toEqual(payload);
  });

  it("share an item under the id of the item it came from", () => {
    const own = libraryItemRecord({
      id: "local-id-1",
      kind: "snippet",
      title: "A",
      content: "x",
      version: 4,
    });
    expect(toSharePayload(own).id).toBe("local-id-1");
    const copy = libraryItemRecord({ ...own, origin: "first-sharer" });
    expect(toSharePayload(copy)).toEqual({
      v: 1,
      kind: "snippet",
      id: "first-sharer",
      title: "A",
      content: "x",
      version: 4,
    });
  });
});

describe("malformed block codes", () => {
  const bigContent = "x".repeat(63_900);
  // A payload of the given size in bytes whose content stays under 50,000 characters.
  const empty = Buffer.byteLength(JSON.stringify(block({ content: "" })));
  const sized = (bytes: number) =>
    JSON.stringify(block({ content: "ä".repeat(20_000) + "x".repeat(bytes - empty - 40_000) }));
  const cases: [string, () => string, ShareCodeReason][] = [
    ["empty text", () => "", "format"],
    ["the pack prefix", () => codeOf("KVL1.", JSON.stringify(block())), "format"],
    ["a prefix in lower case", () => codeOf("kvs1.", JSON.stringify(block())), "format"],
    ["the prefix alone", () => "KVS1.", "invalid"],
    ["a character outside base64url", () => "KVS1.abc+def", "invalid"],
    ["a blank inside the body", () => "KVS1.abcd efgh", "invalid"],
    ["a body of 4n+1 characters", () => "KVS1.abcde", "invalid"],
    ["100,001 characters", () => "KVS1." + "A".repeat(99_996), "size"],
    ["bytes that are no deflate stream", () => "KVS1.____________", "invalid"],
    [
      "a cut deflate stream",
      () => codeOf("KVS1.", JSON.stringify(block())).slice(0, 30),
      "invalid",
    ],
    [
      "a zlib wrapper",
      () => "KVS1." + deflateSync(JSON.stringify(block())).toString("base64url"),
      "invalid",
    ],
    ["malformed UTF-8", () => codeOf("KVS1.", Buffer.from([0x7b, 0xff, 0xfe, 0x7d])), "invalid"],
    ["no JSON", () => codeOf("KVS1.", "{v:1}"), "invalid"],
    ["a JSON array", () => codeOf("KVS1.", JSON.stringify([block()])), "invalid"],
    ["JSON null", () => codeOf("KVS1.", "null"), "invalid"],
    ["v as a string", () => codeOf("KVS1.", JSON.stringify(block({ v: "1" }))), "invalid"],
    ["v of 2", () => codeOf("KVS1.", JSON.stringify(block({ v: 2 }))), "invalid"],
    ["an unknown kind", () => codeOf("KVS1.", JSON.stringify(block({ kind: "block" }))), "invalid"],
    [
      "an id of 7 characters",
      () => codeOf("KVS1.", JSON.stringify(block({ id: "abcdefg" }))),
      "invalid",
    ],
    [
      "an id of 65 characters",
      () => codeOf("KVS1.", JSON.stringify(block({ id: "a".repeat(65) }))),
      "invalid",
    ],
    [
      "an id with a point",
      () => codeOf("KVS1.", JSON.stringify(block({ id: "abcd.efgh" }))),
      "invalid",
    ],
    ["no title", () => codeOf("KVS1.", JSON.stringify(block({ title: undefined }))), "invalid"],
    [
      "a title of control characters",
      () => codeOf("KVS1.", JSON.stringify(block({ title: "\u0001\u0002 \t" }))),
      "invalid",
    ],
    ["a title with <", () => codeOf("KVS1.", JSON.stringify(block({ title: "a<b" }))), "invalid"],
    ["a title with >", () => codeOf("KVS1.", JSON.stringify(block({ title: "a>b" }))), "invalid"],
    [
      "a title of 201 characters",
      () => codeOf("KVS1.", JSON.stringify(block({ title: "t".repeat(201) }))),
      "invalid",
    ],
    [
      "content that is no string",
      () => codeOf("KVS1.", JSON.stringify(block({ content: 5 }))),
      "invalid",
    ],
    [
      "content of 50,001 characters",
      () => codeOf("KVS1.", JSON.stringify(block({ content: "c".repeat(50_001) }))),
      "invalid",
    ],
    ["a payload of 64,001 bytes", () => codeOf("KVS1.", sized(64_001)), "size"],
    // Three bytes per character: under 50,000 characters, over 64,000 bytes, and size comes first.
    [
      "30,000 characters of three bytes",
      () => codeOf("KVS1.", JSON.stringify(block({ content: "€".repeat(30_000) }))),
      "size",
    ],
    [
      "a big payload at level 0",
      () => codeOf("KVS1.", JSON.stringify(block({ content: bigContent + "y".repeat(200) })), 0),
      "size",
    ],
  ];
  it.each(cases)("%s is refused", async (_name, make, expected) => {
    expect(await reason(decodeBlockCode(make()))).toBe(expected);
  });

  it("accepts a payload of exactly 64,000 bytes", async () => {
    const json = sized(64_000);
    expect(Buffer.byteLength(json)).toBe(64_000);
    expect((await decodeBlockCode(codeOf("KVS1.", json))).content).toHaveLength(44_000 - empty);
  });
});

describe("block payload rules", () => {
  it.each([
    [0, 1],
    [100_000, 1],
    [99_999, 99_999],
    [2.5, 1],
    ["3", 1],
    [undefined, 1],
    [null, 1],
    [7, 7],
  ])("version %s reads as %s", (version, expected) => {
    expect(validateBlockPayload(block({ version })).version).toBe(expected);
  });

  it("cleans title and content", () => {
    const read = validateBlockPayload(
      block({ title: "  A\u0001\u007fB \u00a0", content: "a\u0000b\u0000" }),
    );
    expect(read.title).toBe("A B");
    expect(read.content).toBe("ab");
  });

  it("never takes keys of the received object onto its own objects", async () => {
    const hostile =
      '{"v":1,"kind":"snippet","id":"block-0001","title":"T","content":"c","__proto__":{"polluted":1,"version":5},"constructor":{"prototype":{"polluted":2}}}';
    const read = await decodeBlockCode(codeOf("KVS1.", hostile));
    expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
    expect(Object.keys(read)).toEqual(["v", "kind", "id", "title", "content", "version"]);
    expect(read.version).toBe(1);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    // A key a plain object inherits is no field of the payload.
    const inherits = Object.create({ title: "from the prototype" }) as Record<string, unknown>;
    Object.assign(inherits, { v: 1, kind: "snippet", id: "block-0001", content: "" });
    expect(() => validateBlockPayload(inherits)).toThrow(ShareCodeError);
  });
});

describe("pack payload rules", () => {
  const items = (n: number) =>
    Array.from({ length: n }, (_, i) => block({ id: `item-${String(i).padStart(4, "0")}` }));
  it.each([
    ["61 items", pack({ items: items(61) })],
    ["no items", pack({ items: [] })],
    ["items that are no list", pack({ items: block() })],
    ["two items of the same id", pack({ items: [block(), block({ title: "Zwei" })] })],
    ["one bad item", pack({ items: [block(), block({ id: "item-0002", title: "" })] })],
    [
      "11 prompts",
      pack({ prompts: Array.from({ length: 11 }, () => ({ title: "P", content: "" })) }),
    ],
    ["prompts of null", pack({ prompts: null })],
    ["a prompt without title", pack({ prompts: [{ content: "x" }] })],
    ["a prompt whose content is no string", pack({ prompts: [{ title: "P", content: 1 }] })],
    ["a null description", pack({ description: null })],
    ["a description of 501 characters", pack({ description: "d".repeat(501) })],
    ["a title with <", pack({ title: "<b>" })],
    ["v of 2", pack({ v: 2 })],
    ["a bad id", pack({ id: "short" })],
  ])("%s is invalid", (_name, value) => {
    expect(() => validatePackPayload(value)).toThrowError(new ShareCodeError("invalid"));
  });

  it("fills what may be absent and keeps only the five languages", () => {
    const read = validatePackPayload(pack({ lang: "xx", version: 0, extra: 1, items: items(60) }));
    expect(read.description).toBe("");
    expect(read.lang).toBe("");
    expect(read.version).toBe(1);
    expect(read.prompts).toEqual([]);
    expect(read.items).toHaveLength(60);
    expect(Object.keys(read)).toEqual([
      "v",
      "id",
      "title",
      "description",
      "lang",
      "version",
      "items",
      "prompts",
    ]);
    expect(validatePackPayload(pack({ lang: "it", description: " \u0001" })).lang).toBe("it");
    expect(validatePackPayload(pack({ description: " \u0001 " })).description).toBe("");
    const prompts = Array.from({ length: 10 }, () => ({ title: " P\u0000 ", content: "a\u0000" }));
    expect(validatePackPayload(pack({ prompts })).prompts[0]).toEqual({ title: "P", content: "a" });
  });

  it("refuses pack codes over their own limits", async () => {
    expect(await reason(decodePackCode("KVL1." + "A".repeat(299_996)))).toBe("size");
    expect(await reason(decodePackCode("KVL1." + "A".repeat(299_992)))).toBe("invalid");
    const big = JSON.stringify(
      pack({
        description: "",
        items: items(9).map((item) => ({ ...item, content: "x".repeat(45_000) })),
      }),
    );
    expect(await reason(decodePackCode(codeOf("KVL1.", big)))).toBe("size");
    expect(await reason(decodePackCode(codeOf("KVS1.", JSON.stringify(pack()))))).toBe("format");
  });
});

describe("findCodeCandidates", () => {
  it.each([
    ["no prefix", "Hallo", []],
    ["the prefix without code", "Hier: KVS1. danke", []],
    ["code amid words", "Hier: KVS1.abc-_9, danke", ["KVS1.abc-_9"]],
    [
      "a wrapped code",
      "Hier KVS1.abc\r\ndef\n  Danke  \nnoch mehr",
      ["KVS1.abc", "KVS1.abcdef", "KVS1.abcdefDanke"],
    ],
    ["a line of words ends the chain", "KVS1.abc\ndef ghi\njkl", ["KVS1.abc"]],
    ["a punctuation mark ends the chain", "KVS1.abc\ndef!\njkl", ["KVS1.abc"]],
    ["an empty line ends the chain", "KVS1.abc\n\ndef", ["KVS1.abc"]],
    ["only the first occurrence counts", "KVS1.!! KVS1.abc", []],
  ])("%s", (_name, text, expected) => {
    expect(findCodeCandidates(text, "KVS1.")).toEqual(expected);
  });

  it("finds a code a chat wrapped over lines, and one the chat broke mid-word does not decode", async () => {
    const code = codeOf(
      "KVS1.",
      JSON.stringify(block({ content: "Ein längerer Text ".repeat(20) })),
    );
    const wrapped = `Schau mal: ${code.slice(0, 40)}\n${code.slice(40, 80)}\n${code.slice(80)}\nViele Grüße`;
    const candidates = findCodeCandidates(wrapped, "KVS1.");
    expect(candidates.at(-1)).toBe(code);
    expect(candidates).toContain(code);
    const broken = `Schau mal: ${code.slice(0, 40)}\n${code.slice(40)} Grüße`;
    for (const candidate of findCodeCandidates(broken, "KVS1.")) {
      expect(await reason(decodeBlockCode(candidate))).toBe("invalid");
    }
  });
});

describe("a sharer's own check", () => {
  const payload = (fields: Partial<SharePayload>): SharePayload =>
    ({ ...block(), ...fields }) as SharePayload;
  it.each([
    ["an empty title", { title: " \u0001 " }, "invalid"],
    ["a title with <", { title: "<b>" }, "invalid"],
    ["a title of 201 characters", { title: "t".repeat(201) }, "invalid"],
    ["a text of 50,001 characters", { content: "c".repeat(50_001) }, "invalid"],
    ["a text over 64,000 bytes", { content: "€".repeat(30_000) }, "size"],
    ["a local id a reader refuses", { id: "short" }, "invalid"],
  ] as const)("refuses %s as a reader would", async (_name, fields, expected) => {
    const made = payload(fields);
    expect(await reason(shareableBlockCode(made))).toBe(expected);
    expect(await reason(decodeBlockCode(await encodeBlockCode(made)))).toBe(expected);
  });

  it("gives the plain block code of a payload every reader takes", async () => {
    const made = payload({ title: "  Gruß\u0001 ", content: "x".repeat(49_000) });
    const code = await shareableBlockCode(made);
    expect(code).toBe(await encodeBlockCode(made));
    expect((await decodeBlockCode(code)).title).toBe("Gruß");
  });
});
