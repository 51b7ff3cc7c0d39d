/** A team folder in memory, for tests and benchmarks: create-only like the host's. */
import type { TeamFolder } from "./folder";

export interface MemoryFolder extends TeamFolder {
  files: Map<string, string>;
}

function byteOrder(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0; // names are ASCII: code units are bytes
}

/** order: how listings come back (the host sorts; tests shuffle to prove nothing relies on it). */
export function memoryFolder(
  order: (names: string[]) => string[] = (n) => n.sort(byteOrder),
): MemoryFolder {
  const files = new Map<string, string>();
  const exists = (rel: string) =>
    files.has(rel) || [...files.keys()].some((path) => path.startsWith(rel + "/"));
  return {
    files,
    async list(rel) {
      const prefix = rel === "" ? "" : rel + "/";
      const names = new Set<string>();
      for (const path of files.keys()) {
        if (path.startsWith(prefix)) names.add(path.slice(prefix.length).split("/")[0]);
      }
      return order([...names]);
    },
    async read(rel) {
      return files.get(rel) ?? null;
    },
    async create(rel, text) {
      if (exists(rel)) throw "Datei existiert schon";
      files.set(rel, text);
    },
  };
}

/** A deterministic shuffle (a small linear congruential generator), for listing-order tests. */
export function shuffler(seed: number): (names: string[]) => string[] {
  let state = seed >>> 0 || 1;
  const next = () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0);
  return (names) => {
    const out = [...names];
    for (let i = out.length - 1; i > 0; i--) {
      const j = next() % (i + 1);
      [out[i], out[j]] = [out[j], out[i]];
    }
    return out;
  };
}
