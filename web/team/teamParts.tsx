/** Pieces the team dialog's views and panels share: avatars, times and confirmations. */
import { bridge } from "../bridge/bridge";

/** The first letters of the first two words, upper-cased; "?" for a blank name. */
export function avatarInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  const initials = words.map((w) => [...w][0]?.toUpperCase() ?? "").join("");
  return initials === "" ? "?" : initials;
}

/** The badge colour's hue, taken from the id. */
export function avatarHue(id: string): number {
  let hue = 0;
  for (let i = 0; i < id.length; i++) hue = (hue * 31 + id.charCodeAt(i)) % 360;
  return hue;
}

export function Avatar(props: { name: string; id: string; size?: "large" | "small" }) {
  const px = props.size === "large" ? 46 : props.size === "small" ? 20 : 30;
  return (
    <span
      className="team-avatar"
      aria-hidden="true"
      style={{
        width: px,
        height: px,
        fontSize: Math.round(px * 0.4),
        background: `hsl(${avatarHue(props.id)} 42% 36%)`,
      }}
    >
      {avatarInitials(props.name)}
    </span>
  );
}

export function GroupBadge(props: { name: string }) {
  return (
    <span className="team-avatar group" aria-hidden="true">
      {avatarInitials(props.name)}
    </span>
  );
}

/** A time as local date and time in the interface language; "–" for none. */
export function formatWhen(ms: number | undefined | null, lang: string): string {
  if (!ms) return "–";
  return new Date(ms).toLocaleString(lang, { dateStyle: "medium", timeStyle: "short" });
}

/** A warning question; true only when the user confirms. */
export async function confirm(message: string): Promise<boolean> {
  try {
    return await bridge.ask(message, { kind: "warning" });
  } catch {
    return false;
  }
}
