/**
 * The AI providers the page offers: their default addresses, wire styles and names, the
 * credential id of each one's key, and the address helpers the settings and the dialog share.
 */
import type { ApiStyle } from "../bridge/bridge";
import { translate, type Translate } from "../i18n/translate";

export const aiProviders = ["ollama", "lmstudio", "anthropic", "openai", "custom"] as const;
export type AiProvider = (typeof aiProviders)[number];

// The vendors' documented public API roots.
const ANTHROPIC_API = "https://api.anthropic.com/v1";
const OPENAI_API = "https://api.openai.com/v1";

export const aiDefaultUrls: Readonly<Record<AiProvider, string>> = {
  ollama: "http://localhost:11434/v1",
  lmstudio: "http://localhost:1234/v1",
  anthropic: ANTHROPIC_API,
  openai: OPENAI_API,
  custom: "",
};

export type CloudProvider = "anthropic" | "openai";

export const aiCloudNames: Readonly<Record<CloudProvider, string>> = {
  anthropic: "Anthropic",
  openai: "OpenAI",
};

export function isAiProvider(value: unknown): value is AiProvider {
  return typeof value === "string" && (aiProviders as readonly string[]).includes(value);
}

export function isCloudProvider(provider: AiProvider): provider is CloudProvider {
  return provider === "anthropic" || provider === "openai";
}

export function aiApiStyle(provider: AiProvider): ApiStyle {
  return provider === "anthropic" ? "anthropic" : "openai";
}

/** The dialog's name of a local provider; the custom server has none (its host is shown). */
export function aiProviderLabel(provider: AiProvider): string | null {
  return provider === "ollama" ? "Ollama" : provider === "lmstudio" ? "LM Studio" : null;
}

/** The credential id under which a provider's key lives. */
export const aiKeyId = (provider: AiProvider) => `ai-key-${provider}`;

/** The host name of an address (an IPv6 host without its brackets), or the trimmed text itself. */
export function hostOf(address: string): string {
  const trimmed = address.trim();
  try {
    return new URL(trimmed).hostname.replace(/^\[(.*)\]$/, "$1");
  } catch {
    return trimmed;
  }
}

export function isLocalHost(address: string): boolean {
  const host = hostOf(address).toLowerCase();
  return (
    host === "localhost" || host === "127.0.0.1" || host === "::1" || host.endsWith(".localhost")
  );
}

export const aiErrorKinds = [
  "unreachable",
  "unauthorized",
  "model_missing",
  "rate_limit",
  "server",
  "timeout",
  "bad_url",
  "bad_response",
  "billing",
  "overloaded",
  "refused",
  "truncated",
] as const;

/** An error of the AI commands and events, or anything a rejection carried. */
export interface AiError {
  kind?: unknown;
  message?: unknown;
}

/** A rejection as an AI error: its kind and message, else bad_response with its text. */
export function asAiError(rejection: unknown): { kind: string; message: string } {
  if (rejection && typeof rejection === "object") {
    const { kind, message } = rejection as AiError;
    if (typeof kind === "string") {
      return { kind, message: typeof message === "string" ? message : "" };
    }
  }
  const text = rejection instanceof Error ? rejection.message : String(rejection ?? "");
  return { kind: "bad_response", message: text };
}

/** The translated text of an AI error, naming the configured host and model. */
export function aiErrorText(
  error: unknown,
  address: string,
  model: string,
  t: Translate = translate,
): string {
  const { kind, message } = asAiError(error);
  const known = (aiErrorKinds as readonly string[]).includes(kind) ? kind : "bad_response";
  return t(`ai.err.${known}`, { host: hostOf(address), model, detail: message });
}
