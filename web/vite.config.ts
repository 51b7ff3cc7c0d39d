import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";

// Build settings come from CMake through the environment (see cmake/BuildSettings.cmake).
const setting = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

const modules = new URL("./node_modules/", import.meta.url);
const OCR_LANGUAGES = ["eng", "deu", "fra", "spa", "ita"];

/**
 * The text recognition engine's files, served under /ocr/ from the embedded page: the worker,
 * the engine's three LSTM builds (each loader carries its WebAssembly inline, so the separate
 * .wasm twins are never requested and not embedded) and the integer LSTM trained data.
 */
function ocrAssets(): Plugin {
  const files: [string, string][] = [
    ["tesseract.js/dist/worker.min.js", "worker.min.js"],
    ...["", "simd-", "relaxedsimd-"].map((build): [string, string] => [
      `tesseract.js-core/tesseract-core-${build}lstm.wasm.js`,
      `tesseract-core-${build}lstm.wasm.js`,
    ]),
    ...OCR_LANGUAGES.map((lang): [string, string] => [
      `@tesseract.js-data/${lang}/4.0.0_best_int/${lang}.traineddata.gz`,
      `${lang}.traineddata.gz`,
    ]),
  ];
  return {
    name: "ocr-assets",
    apply: "build",
    generateBundle() {
      for (const [from, name] of files) {
        this.emitFile({
          type: "asset",
          fileName: `ocr/${name}`,
          source: readFileSync(new URL(from, modules)),
        });
      }
    },
  };
}

/**
 * Lines of the editor's parser packages changed so that the work of a keystroke in a long text
 * does not grow with the number of blocks before the caret. The build stops if a package no
 * longer has a line changed here.
 */
const parserFixes: { file: RegExp; edits: [string, string][] }[] = [
  {
    // The Markdown parser takes the unchanged blocks before an edit from the last tree, but it
    // took them one by one, so every keystroke rebuilt the document node from all blocks before
    // the caret (15 to 20 ms in the middle of 2 MB): a group of blocks was never taken whole when
    // larger than a quarter of the text before the line where taking begins (the start of the
    // text), nor when it ends in a list or indented code, after which taking must not stop.
    // Here the quarter is measured at each group's own start, which bounds the tree's depth as
    // before, and a group ending in a list is taken like a list: taking goes on past it but
    // never stops right after it.
    file: /[\\/]@lezer[\\/]markdown[\\/]dist[\\/]index\.js$/,
    edits: [
      [
        "cur.type.isAnonymous && cur.tree && (cur.to - cur.from > maxAnonSize || !canStopAfterLastChild(cur.tree))) {",
        "cur.type.isAnonymous && cur.tree && cur.to - cur.from > Math.max(maxAnonSize, (cur.from - off - cx.block.from) >> 2)) {",
      ],
      [
        "if (cur.type.isAnonymous || NotLast.indexOf(cur.type.id) < 0) {",
        "if (cur.type.isAnonymous ? !cur.tree || canStopAfterLastChild(cur.tree) : NotLast.indexOf(cur.type.id) < 0) {",
      ],
    ],
  },
  {
    // The highlighter walked a node's children from the first to reach the drawn range; it now
    // goes down the tree to the first child that ends inside it. It skipped those children
    // without output, so what it gives is the same.
    file: /[\\/]@lezer[\\/]highlight[\\/]dist[\\/]index\.js$/,
    edits: [
      [
        "else if (cursor.firstChild()) {\n            if (mounted)",
        "else if (from > start ? cursor.childAfter(from) : cursor.firstChild()) {\n            if (mounted)",
      ],
    ],
  },
];

export function parserFixesPlugin(): Plugin {
  return {
    name: "parser-fixes",
    enforce: "pre",
    transform(code, id) {
      const fix = parserFixes.find((each) => each.file.test(id));
      if (!fix) return null;
      for (const [from, to] of fix.edits) {
        if (code.split(from).length !== 2)
          this.error(`${id} changed: a line to adjust is not there`);
        code = code.replace(from, to);
      }
      return { code, map: null };
    },
  };
}

export default defineConfig({
  plugins: [react(), ocrAssets(), parserFixesPlugin()],
  base: "/",
  define: {
    __KV_VERSION__: setting("KAVRIN_VERSION", "1.5.0"),
    __KV_UPDATE_HOST__: setting("KAVRIN_UPDATE_HOST", "kavrin.app"),
    __KV_WEBSITE__: setting("KAVRIN_WEBSITE", "https://kavrin.app"),
    __KV_PUBLISHER__: setting("KAVRIN_PUBLISHER", "Kavrin Software"),
    __KV_GOOGLE_TOKEN_HOST__: setting("KAVRIN_GOOGLE_TOKEN_HOST", "oauth2.googleapis.com"),
    __KV_GOOGLE_API_HOST__: setting("KAVRIN_GOOGLE_API_HOST", "www.googleapis.com"),
    __KV_GOOGLE_CLIENT_ID__: setting("KAVRIN_GOOGLE_CLIENT_ID", ""),
    __KV_GOOGLE_CLIENT_SECRET__: setting("KAVRIN_GOOGLE_CLIENT_SECRET", ""),
    __KV_GOOGLE_ACCOUNT_HOST__: setting("KAVRIN_GOOGLE_ACCOUNT_HOST", "accounts.google.com"),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [
            {
              // The code-editor core that the page and every language package share: its own
              // chunk, preloaded by the page, so the languages loaded later import it from there.
              name: "dist",
              test: /[\\/]node_modules[\\/]@(codemirror[\\/](state|view|language|commands|search|autocomplete|lint)|lezer[\\/](common|highlight|lr))[\\/]/,
            },
          ],
        },
      },
    },
  },
  test: {
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // The editor's packages go through the page's own transforms, as in the build.
    server: { deps: { inline: [/[\\/]@(codemirror|lezer|uiw)[\\/]/] } },
  },
});
