// What a benchmark of the running application needs before it starts: the test build (named by
// KAVRIN_BINARY, by default build/test/kavrin), the page's packages and a display. Resolves the
// end-to-end harness, whose launch starts that build.
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = join(dirname(fileURLToPath(import.meta.url)), "..");

export async function runningApp() {
  process.env.KAVRIN_BINARY = resolve(
    process.env.KAVRIN_BINARY ?? join(root, "build", "test", "kavrin"),
  );
  process.env.NODE_PATH ??= join(root, "web", "node_modules");
  if (!existsSync(process.env.KAVRIN_BINARY)) {
    console.error(`the test build is missing: ${process.env.KAVRIN_BINARY}`);
    process.exit(2);
  }
  if (!process.env.DISPLAY) {
    console.error('no display: run under xvfb-run -a -s "-screen 0 1920x1080x24"');
    process.exit(2);
  }
  return import("../e2e/harness.mjs");
}
