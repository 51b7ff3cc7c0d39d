// Page modules bundled into one script for a test or benchmark to run in the application's
// page: the script defines the global `name` with the given exports.
//
//   const script = await pageBundle("__sync", { "sync/syncFile.ts": ["openSyncFile"] });
//   await app.evalIn("main", `${script}; window.__sync = __sync; return true;`);
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const web = fileURLToPath(new URL("../web/", import.meta.url));
const require = createRequire(join(web, "package.json"));

export async function pageBundle(name, modules) {
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  const folder = mkdtempSync(join(tmpdir(), "kavrin-page-bundle-"));
  const entry = join(folder, "entry.ts");
  writeFileSync(
    entry,
    Object.entries(modules)
      .map(
        ([path, names]) =>
          `export { ${names.join(", ")} } from ${JSON.stringify(join(web, path))};`,
      )
      .join("\n"),
  );
  try {
    const result = await build({
      configFile: false,
      logLevel: "silent",
      root: web,
      define: { "process.env.NODE_ENV": JSON.stringify("production") },
      build: { write: false, minify: true, lib: { entry, formats: ["iife"], name } },
    });
    return (Array.isArray(result) ? result[0] : result).output[0].code;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
