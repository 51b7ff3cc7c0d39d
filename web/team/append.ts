/** Appending one signed entry to my own log. */
import { signRecord, type UnlockedIdentity } from "./crypto";
import type { TeamFolder } from "./folder";
import {
  ERR_ENTRY_TOO_BIG,
  fileHash,
  logAuthors,
  logPath,
  MAX_ENTRY_CHARS,
  readAuthorLog,
  recordText,
  type LogEntry,
} from "./records";
import { replayTeam, type VerifiedFiles } from "./replay";

/**
 * Writes the next entry of my log and returns its seq. `deps` states what I have seen: the
 * number of valid entries of my own log and of the logs of the founder and the members the
 * replayed team knows (`known`; replayed here when not given). Logs of unknown authors are
 * left out, so a log planted in the folder can never hold later entries back. That replay skips
 * the signatures in `verified` (checked before by this device).
 */
export async function appendEntry(
  folder: TeamFolder,
  me: UnlockedIdentity,
  kind: string,
  data: unknown,
  known?: Iterable<string>,
  verified?: VerifiedFiles,
): Promise<number> {
  const members = new Set(
    known ?? Object.keys((await replayTeam(folder, undefined, verified))?.identities ?? {}),
  );
  const deps: [string, number][] = [];
  let seq = 1;
  let prev: string | null = null;
  for (const author of await logAuthors(folder)) {
    if (author !== me.id && !members.has(author)) continue;
    const entries = await readAuthorLog(folder, author, []);
    if (entries.length > 0) deps.push([author, entries.length]);
    if (author === me.id) {
      seq = entries.length + 1;
      prev = entries.length > 0 ? await fileHash(entries[entries.length - 1].text) : null;
    }
  }
  const body: LogEntry = {
    seq,
    prev,
    deps: Object.fromEntries(deps),
    kind,
    data,
    at: Date.now(),
  };
  const text = recordText(await signRecord(me, body));
  if (text.length > MAX_ENTRY_CHARS) throw new Error(ERR_ENTRY_TOO_BIG);
  await folder.create(logPath(me.id, seq), text);
  return seq;
}
