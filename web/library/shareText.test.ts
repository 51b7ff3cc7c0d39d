import { afterEach, describe, expect, it } from "vitest";
import { langStore } from "../i18n/langStore";
import type { SharePayload } from "./shareCode";
import { shareFileName, shareText, shortWebAddress, withShareExtension } from "./shareText";

const payload = (fields: Partial<SharePayload> = {}): SharePayload => ({
  v: 1,
  kind: "snippet",
  id: "block-0001",
  title: "Gruß",
  content: "Hallo\n",
  version: 3,
  ...fields,
});

afterEach(() => langStore.setState({ lang: "de" }));

describe("shareText", () => {
  it("fences the content, names the item in the footer and ends with the code", () => {
    langStore.setState({ lang: "de" });
    expect(shareText(payload({ content: "Hallo\n\n\n" }), "KVS1.abc")).toBe(
      "```\nHallo\n```\nBaustein „Gruß“ (v3) · mit Kavrin · kavrin.app\nKVS1.abc\n",
    );
    langStore.setState({ lang: "en" });
    expect(shareText(payload({ kind: "template" }))).toBe(
      "```\nHallo\n```\nTemplate “Gruß” (v3) · with Kavrin · kavrin.app\n",
    );
  });

  it.each([
    ["no backticks", "a", 3],
    ["a run of five", "x ````` y `` z", 6],
    ["a run of three", "```js\nx\n```", 4],
  ])("takes a fence longer than the content's longest run: %s", (_name, content, length) => {
    const fence = shareText(payload({ content })).split("\n")[0];
    expect(fence).toBe("`".repeat(length));
  });

  it("shows the web address without scheme", () => {
    expect(shortWebAddress("https://example.org/kv/")).toBe("example.org/kv");
  });
});

describe("shareFileName", () => {
  it.each([
    ["a/b:c", "a b c.kvshare"],
    ["???", "Baustein.kvshare"],
    ['  x \t "<|>" \u0001 y ', "x y.kvshare"],
    ["", "Baustein.kvshare"],
    ["n".repeat(90), `${"n".repeat(80)}.kvshare`],
    ["n".repeat(79) + "🙂", `${"n".repeat(79)}.kvshare`],
  ])("%j gives %j", (title, name) => {
    expect(shareFileName(title)).toBe(name);
  });

  it.each([
    ["/home/u/Gruß", "/home/u/Gruß.kvshare"],
    ["/home/u/Gruß.txt", "/home/u/Gruß.txt"],
    ["/home/u.d/Gruß", "/home/u.d/Gruß.kvshare"],
    ["/home/u/Gruß.", "/home/u/Gruß..kvshare"],
  ])("a chosen path %s is written as %s", (path, written) => {
    expect(withShareExtension(path)).toBe(written);
  });
});
