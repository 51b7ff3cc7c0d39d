import { randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import { item } from "../testing/docFixture";
import { copyShareText, copyShareTextWithCode, saveShareFile, type ShareDeps } from "./share";
import { decodeBlockCode, findCodeCandidates } from "./shareCode";

function fakeDeps(answer: string | null = "/home/u/Gruss", clipboardFails = false) {
  const seen = { clipboard: [] as string[], files: [] as [string, string][], proposed: "" };
  const deps: ShareDeps = {
    async writeClipboard(text) {
      if (clipboardFails) throw new Error("no clipboard");
      seen.clipboard.push(text);
    },
    async save(options) {
      seen.proposed = options.defaultPath;
      expect(options.filters).toEqual([
        { name: translate("share.fileFilter"), extensions: ["kvshare"] },
      ]);
      return answer;
    },
    async writeTextFile(path, text) {
      seen.files.push([path, text]);
    },
  };
  return { deps, seen };
}

const block = item("block-0001", {
  title: "Gruß/an:dich",
  content: "Hallo {{name}}\n",
  version: 3,
});
// Random letters do not compress: this text makes a code of more than 6,000 characters.
const long = item("block-0002", { content: randomBytes(4_600).toString("base64") });

describe("sharing a block", () => {
  it("copies the text, without or with its import code", async () => {
    const { deps, seen } = fakeDeps();
    expect(await copyShareText(block, deps)).toEqual({
      message: translate("share.copied"),
      error: false,
    });
    expect(seen.clipboard[0]).not.toContain("KVS1.");
    expect((await copyShareTextWithCode(block, deps)).message).toBe(translate("share.copiedCode"));
    const [code] = findCodeCandidates(seen.clipboard[1], "KVS1.");
    expect(await decodeBlockCode(code)).toMatchObject({ id: "block-0001", version: 3 });
  });

  it("sends a code too long for a chat only as a file", async () => {
    const { deps, seen } = fakeDeps("/tmp/long.kvshare");
    expect(await copyShareTextWithCode(long, deps)).toEqual({
      message: translate("share.tooLong"),
      error: true,
    });
    expect(seen.clipboard).toEqual([]);
    expect((await saveShareFile(long, deps))?.error).toBe(false);
    const [[path, text]] = seen.files;
    expect(path).toBe("/tmp/long.kvshare");
    const code = findCodeCandidates(text, "KVS1.")[0];
    expect(code.length).toBeGreaterThan(6_000);
    expect((await decodeBlockCode(code)).content).toBe(long.content);
  });

  it("proposes a safe file name and adds the extension to a path without one", async () => {
    const { deps, seen } = fakeDeps("/home/u.d/Gruss");
    expect(await saveShareFile(block, deps)).toEqual({
      message: translate("share.saved"),
      error: false,
    });
    expect(seen.proposed).toBe("Gruß an dich.kvshare");
    expect(seen.files[0][0]).toBe("/home/u.d/Gruss.kvshare");
    const other = fakeDeps("/home/u/gruss.txt");
    await saveShareFile(block, other.deps);
    expect(other.seen.files[0][0]).toBe("/home/u/gruss.txt");
  });

  it("ends quietly when the save dialog is cancelled", async () => {
    const { deps, seen } = fakeDeps(null);
    expect(await saveShareFile(block, deps)).toBeNull();
    expect(seen.files).toEqual([]);
  });

  it("reports failures of the clipboard and of writing", async () => {
    const { deps } = fakeDeps("/x", true);
    expect(await copyShareText(block, deps)).toEqual({
      message: translate("share.copyFailed"),
      error: true,
    });
    deps.writeTextFile = async () => {
      throw new Error("disk full");
    };
    expect((await saveShareFile(block, deps))?.message).toBe(translate("share.saveFailed"));
  });

  it.each([
    ["a title with <", { title: "a <b>" }, "share.unreadable"],
    ["an empty title", { title: "  " }, "share.unreadable"],
    ["a text over 50,000 characters", { content: "x".repeat(50_001) }, "share.unreadable"],
    ["a text over 64,000 bytes", { content: "€".repeat(30_000) }, "share.tooBig"],
  ])("refuses to share %s that no reader could import", async (_name, fields, key) => {
    const { deps, seen } = fakeDeps();
    const bad = item("block-0003", fields);
    expect(await copyShareTextWithCode(bad, deps)).toEqual({
      message: translate(key),
      error: true,
    });
    expect(await saveShareFile(bad, deps)).toEqual({ message: translate(key), error: true });
    expect(seen.clipboard).toEqual([]);
    expect(seen.files).toEqual([]);
  });
});
