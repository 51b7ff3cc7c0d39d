import { afterEach, describe, expect, it, vi } from "vitest";
import { teamFolder } from "./folder";

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("teamFolder", () => {
  it("sends the host's team commands with the bound root and passes errors through", async () => {
    const postMessage = vi.fn(async (text: string) => {
      const { cmd } = JSON.parse(text) as { cmd: string };
      return JSON.stringify(
        cmd === "team_file_create"
          ? { err: "Datei existiert schon" }
          : { ok: cmd === "team_dir_list" ? ["a"] : "text" },
      );
    });
    (globalThis as { window?: unknown }).window = {
      webkit: { messageHandlers: { kavrin: { postMessage } } },
    };
    const folder = teamFolder("/teams/one");
    expect(await folder.list("log")).toEqual(["a"]);
    expect(await folder.read("team.json")).toBe("text");
    await expect(folder.create("join/x.json", "{}")).rejects.toBe("Datei existiert schon");
    expect(postMessage.mock.calls.map((c) => JSON.parse(c[0]))).toEqual([
      { cmd: "team_dir_list", args: { root: "/teams/one", rel: "log" } },
      { cmd: "team_file_read", args: { root: "/teams/one", rel: "team.json" } },
      { cmd: "team_file_create", args: { root: "/teams/one", rel: "join/x.json", text: "{}" } },
    ]);
  });
});
