// Every key the page's code names literally is in the German table (the reference).
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { TABLES } from "./tables";

const web = join(import.meta.dirname, "..");
const skip = new Set(["node_modules", "dist", "public", "areas"]);
// "settings.json" and the like are file names, not keys.
const fileEnding = /\.(json|md|txt|js|ts|tsx|css|html|png|svg|kvdoc|kvproj|kvshare|kvlib|kvsync)$/;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return skip.has(entry.name) ? [] : sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("translation keys in the code", () => {
  it("are all in the German table", () => {
    const areas = new Set(Object.keys(TABLES.de).map((key) => key.split(".")[0]));
    const literal =
      /["'`]([a-z][A-Za-z]*)\.([A-Za-z][A-Za-z0-9]*(?:\.[A-Za-z][A-Za-z0-9]*)*)["'`]/g;
    const missing: string[] = [];
    let found = 0;
    for (const file of sources(web)) {
      for (const match of readFileSync(file, "utf8").matchAll(literal)) {
        const key = `${match[1]}.${match[2]}`;
        if (!areas.has(match[1]) || fileEnding.test(key)) continue;
        found++;
        if (!(key in TABLES.de)) missing.push(`${relative(web, file)}: ${key}`);
      }
    }
    expect(found).toBeGreaterThan(50);
    expect(missing).toEqual([]);
  });
});
