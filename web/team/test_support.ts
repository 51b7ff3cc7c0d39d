/** Builders for team folders in tests and benchmarks. */
import { generateIdentity, signRecord, type UnlockedIdentity } from "./crypto";
import { memoryFolder, type MemoryFolder } from "./memory_folder";
import {
  fileHash,
  logAuthors,
  logPath,
  readAuthorLog,
  recordText,
  writeGenesis,
  type LogEntry,
} from "./records";

/** Fresh identities, sorted by id (so tests can say who comes first in author order). */
export async function identities(count: number): Promise<UnlockedIdentity[]> {
  const made = await Promise.all(Array.from({ length: count }, () => generateIdentity()));
  return made.sort((a, b) => (a.id < b.id ? -1 : 1));
}

export async function newTeam(
  founder?: UnlockedIdentity,
  folder: MemoryFolder = memoryFolder(),
  creatorName: string | null = "Founder",
): Promise<{ folder: MemoryFolder; founder: UnlockedIdentity }> {
  const me = founder ?? (await generateIdentity());
  await writeGenesis(folder, me, "Team", "team-1", creatorName ?? undefined);
  return { folder, founder: me };
}

export interface EntryOptions {
  /** deps as written; default: every log's valid entries now (like a writer who saw all). */
  deps?: Record<string, unknown>;
  /** Changes the body before it is signed. */
  body?: (body: Record<string, unknown>) => void;
  /** Changes the file text after signing. */
  text?: (text: string) => string;
  seq?: number;
  at?: number;
}

/** Writes the next entry of a member's log, with full control over what goes into it. */
export async function writeEntry(
  folder: MemoryFolder,
  me: UnlockedIdentity,
  kind: string,
  data: unknown,
  options: EntryOptions = {},
): Promise<number> {
  const own = await readAuthorLog(folder, me.id, []);
  let deps = options.deps;
  if (!("deps" in options)) {
    const counted: Record<string, unknown> = {};
    deps = counted;
    for (const author of await logAuthors(folder)) {
      const count = (await readAuthorLog(folder, author, [])).length;
      if (count > 0) counted[author] = count;
    }
  }
  const seq = options.seq ?? own.length + 1;
  const body: Record<string, unknown> = {
    seq,
    prev: own.length > 0 ? await fileHash(own[own.length - 1].text) : null,
    deps,
    kind,
    data,
    at: options.at ?? 1_700_000_000_000 + seq,
  };
  options.body?.(body);
  let text = recordText(await signRecord(me, body as unknown as LogEntry));
  if (options.text) text = options.text(text);
  folder.files.set(logPath(me.id, seq), text);
  return seq;
}

/** A copy of a folder's files behind a listing order of its own. */
export function copyFolder(
  folder: MemoryFolder,
  order?: (names: string[]) => string[],
): MemoryFolder {
  const copy = memoryFolder(order);
  for (const [path, text] of folder.files) copy.files.set(path, text);
  return copy;
}
