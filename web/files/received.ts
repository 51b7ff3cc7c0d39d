/**
 * Readers of the parts of a prompt that come from a file someone else may have written: the
 * linked ranges, their pictures and the variable values. Every reader keeps only what passes
 * its checks, and every map it builds holds own properties only, so a key such as `__proto__`
 * can never reach an object's prototype.
 */
import { anchorRecord, anchorRefRecord, isRecord, type Anchor, type AnchorRef } from "../store";

const APP_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** Whether an id from a file has the form the application writes (a random UUID). */
export function isAppId(value: unknown): value is string {
  return typeof value === "string" && APP_ID.test(value);
}

const isString = (value: unknown): value is string => typeof value === "string";

/** A link's source as written, or undefined when it is not a complete one. */
export function readRef(value: unknown): AnchorRef | undefined {
  if (!isRecord(value)) return undefined;
  const { kind, srcId, title, rev, base, srcPath, ignored } = value;
  if (kind !== "block" && kind !== "tab") return undefined;
  if (!isString(srcId) || !isString(title) || !isString(rev) || !isString(base)) return undefined;
  return anchorRefRecord({
    kind,
    srcId,
    srcPath: isString(srcPath) ? srcPath : undefined,
    title,
    rev,
    base,
    ignored: isString(ignored) ? ignored : undefined,
  });
}

/** The pictures: anchor id → data URL of an image. */
export function readImages(value: unknown): Record<string, string> {
  if (!isRecord(value)) return {};
  return Object.fromEntries(
    Object.entries(value).filter(
      (entry): entry is [string, string] =>
        isAppId(entry[0]) && isString(entry[1]) && entry[1].startsWith("data:image/"),
    ),
  );
}

/** The variable values: name → text. */
export function readVars(value: unknown): Record<string, string> {
  if (!isRecord(value)) return {};
  return Object.fromEntries(
    Object.entries(value).filter((entry): entry is [string, string] => isString(entry[1])),
  );
}

/**
 * The linked ranges that lie inside the content and have a picture among `images` or a
 * complete source; a damaged source of a range with a picture leaves a picture range.
 */
export function readAnchors(
  value: unknown,
  content: string,
  images: Record<string, string>,
): Anchor[] {
  if (!Array.isArray(value)) return [];
  const anchors: Anchor[] = [];
  for (const entry of value) {
    if (!isRecord(entry)) continue;
    const { id, from, to } = entry;
    if (!isAppId(id) || !Number.isInteger(from) || !Number.isInteger(to)) continue;
    const start = from as number;
    const end = to as number;
    if (!(0 <= start && start < end && end <= content.length)) continue;
    const ref = readRef(entry.ref);
    if (!ref && !Object.hasOwn(images, id)) continue;
    anchors.push(anchorRecord({ id, from: start, to: end, ref }));
  }
  return anchors;
}

/** A text field: a string as it stands, a number or boolean as its JSON text. */
export function readText(value: unknown): string | undefined {
  if (isString(value)) return value;
  if (typeof value === "number" || typeof value === "boolean") return JSON.stringify(value);
  return undefined;
}

/** The anchors worth writing (with a picture or a source) and their pictures. */
export function writtenAnchors(
  anchors: readonly Anchor[],
  pictures: Readonly<Record<string, string>> | undefined,
): { anchors: Anchor[]; images: Record<string, string> } {
  const has = (id: string) => !!pictures && Object.hasOwn(pictures, id);
  const kept = anchors.filter((a) => a.ref !== undefined || has(a.id));
  return {
    anchors: kept.map((a) =>
      anchorRecord({ id: a.id, from: a.from, to: a.to, ref: a.ref && anchorRefRecord(a.ref) }),
    ),
    images: Object.fromEntries(kept.filter((a) => has(a.id)).map((a) => [a.id, pictures![a.id]])),
  };
}
