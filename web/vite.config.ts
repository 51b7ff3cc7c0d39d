import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Build settings come from CMake through the environment (see cmake/BuildSettings.cmake).
const setting = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

export default defineConfig({
  plugins: [react()],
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
  },
  test: {
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
  },
});
