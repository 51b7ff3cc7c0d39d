/** The page's own source files, for tests that check the code as written. */
import { readdirSync } from "node:fs";
import { join } from "node:path";

/** The page's root folder. */
export const webRoot = join(import.meta.dirname, "..");

const notSources = new Set(["node_modules", "dist", "public"]);

/** Every .ts and .tsx file under dir except tests, skipping the named folders. */
export function pageSources(
  dir: string = webRoot,
  skip: ReadonlySet<string> = new Set(),
): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      return notSources.has(entry.name) || skip.has(entry.name) ? [] : pageSources(path, skip);
    }
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}
