// Two members, each with a host process of its own, on one real folder: the team commands of
// the host (built by scripts/build.sh test) under the page's protocol code.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { afterAll, describe, expect, it } from "vitest";
import { generateIdentity, publicIdentity } from "./crypto";
import { appendEntry } from "./append";
import type { TeamFolder } from "./folder";
import { readJoinRequests, writeGenesis, writeJoinRequest } from "./records";
import { replayTeam } from "./replay";

const helper =
  process.env.KAVRIN_TEAM_HELPER ??
  join(__dirname, "../../build/test/tests/team_files/team_host_helper");

const processes: ChildProcessWithoutNullStreams[] = [];
const root = mkdtempSync(join(tmpdir(), "kv-team-two-"));

afterAll(() => {
  for (const p of processes) p.kill();
  rmSync(root, { recursive: true, force: true });
});

/** A TeamFolder on a host process of its own, speaking the page channel's {cmd, args} → {ok}|{err}. */
function hostFolder(): TeamFolder {
  const child = spawn(helper, [root]);
  processes.push(child);
  const waiting: ((reply: { ok?: unknown; err?: unknown }) => void)[] = [];
  createInterface({ input: child.stdout }).on("line", (line) =>
    waiting.shift()?.(JSON.parse(line)),
  );
  const call = <T>(cmd: string, args: object) =>
    new Promise<T>((resolve, reject) => {
      waiting.push((reply) => ("err" in reply ? reject(reply.err) : resolve(reply.ok as T)));
      child.stdin.write(JSON.stringify({ cmd, args }) + "\n");
    });
  return {
    list: (rel) => call<string[]>("team_dir_list", { root, rel }),
    read: (rel) => call<string | null>("team_file_read", { root, rel }),
    create: async (rel, text) => {
      await call("team_file_create", { root, rel, text });
    },
  };
}

describe.skipIf(!existsSync(helper))("two members through the host's team commands", () => {
  it("reach the same team view", async () => {
    const founderFolder = hostFolder();
    const memberFolder = hostFolder();
    const founder = await generateIdentity();
    const member = await generateIdentity();

    await writeGenesis(founderFolder, founder, "Team", "team-1", "Founder");
    await expect(writeGenesis(memberFolder, member, "Other", "team-2")).rejects.toBe(
      "Datei existiert schon",
    );
    await writeJoinRequest(memberFolder, member, "Member");
    const [request] = await readJoinRequests(founderFolder, (await replayTeam(founderFolder))!);
    expect(request.identity).toEqual(publicIdentity(member));

    await appendEntry(founderFolder, founder, "member-add", {
      identity: request.identity,
      name: request.name,
    });
    await appendEntry(founderFolder, founder, "area-create", { area: { id: "a1", name: "Area" } });
    await appendEntry(founderFolder, founder, "grant-set", {
      areaId: "a1",
      subject: { kind: "member", id: member.id },
      right: "edit",
    });
    const sealed = { gen: 1, iv: "AAAAAAAAAAAAAAAA", data: "x" };
    await Promise.all([
      appendEntry(memberFolder, member, "content", { areaId: "a1", itemId: "m", sealed }),
      appendEntry(founderFolder, founder, "content", { areaId: "a1", itemId: "f", sealed }),
    ]);

    const [seenByFounder, seenByMember] = await Promise.all([
      replayTeam(founderFolder, founder.id),
      replayTeam(memberFolder, founder.id),
    ]);
    expect(seenByMember).toEqual(seenByFounder);
    expect(seenByFounder?.rejected).toEqual([]);
    expect(seenByFounder?.pending).toEqual([]);
    expect(Object.keys(seenByFounder!.content.a1).sort()).toEqual(["f", "m"]);
  });
});
