/** The text a shared item travels in (a chat message or a share file) and the file's name. */
import { translate } from "../i18n/translate";
import type { SharePayload } from "./shareCode";

export const SHARE_EXTENSION = "kvshare";
export const PACK_EXTENSION = "kvlib";

/** The product's web address as the footer shows it: host and path, without scheme. */
export function shortWebAddress(address: string = __KV_WEBSITE__): string {
  return address.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/\/+$/, "");
}

/** A fence one backtick longer than the longest run in the content, and at least three. */
function fenceFor(content: string): string {
  let longest = 0;
  for (const run of content.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  return "`".repeat(Math.max(3, longest + 1));
}

/** The content in a code fence, a footer naming the item, and the import code when given. */
export function shareText(payload: SharePayload, code?: string | null): string {
  const fence = fenceFor(payload.content);
  const footerKey = payload.kind === "template" ? "share.footerTemplate" : "share.footerBlock";
  const footer =
    translate(footerKey, { title: payload.title, version: String(payload.version) }) +
    shortWebAddress();
  const lines = [fence, payload.content.replace(/\n+$/, ""), fence, footer];
  if (code) lines.push(code);
  return lines.join("\n") + "\n";
}

const UNSAFE_IN_NAMES = /[\\/:*?"<>|\u0000-\u001F]+/g;
const NAME_MAX = 80;

/** A file name for the item's title that every system accepts. */
export function shareFileName(title: string): string {
  let name = title.replace(UNSAFE_IN_NAMES, " ").replace(/\s+/g, " ").trim().slice(0, NAME_MAX);
  // A cut between the two halves of a surrogate pair would leave half a character.
  if (/[\uD800-\uDBFF]$/.test(name)) name = name.slice(0, -1);
  name = name.trimEnd();
  return `${name === "" ? "Baustein" : name}.${SHARE_EXTENSION}`;
}

/** A chosen path without an extension gets the share file's. */
export function withShareExtension(path: string): string {
  return /\.[^./\\]+$/.test(path) ? path : `${path}.${SHARE_EXTENSION}`;
}
