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

export default defineConfig({
  plugins: [react(), ocrAssets()],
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
  },
});
