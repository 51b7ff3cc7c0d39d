// Every key the page's code names literally is in the German table (the reference).
import { readFileSync } from "node:fs";
import { relative } from "node:path";
import { describe, expect, it } from "vitest";
import { pageSources, webRoot as web } from "../testing/pageSources";
import { TABLES } from "./tables";

// "settings.json" and the like are file names, not keys.
const fileEnding = /\.(json|md|txt|js|ts|tsx|css|html|png|svg|kvdoc|kvproj|kvshare|kvlib|kvsync)$/;

describe("translation keys in the code", () => {
  it("are all in the German table", () => {
    const areas = new Set(Object.keys(TABLES.de).map((key) => key.split(".")[0]));
    const literal =
      /["'`]([a-z][A-Za-z]*)\.([A-Za-z][A-Za-z0-9]*(?:\.[A-Za-z][A-Za-z0-9]*)*)["'`]/g;
    const missing: string[] = [];
    let found = 0;
    for (const file of pageSources(web, new Set(["areas"]))) {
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
