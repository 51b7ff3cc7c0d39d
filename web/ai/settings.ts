/**
 * The AI settings record under kv.ai (provider, address, model, and the address and model last
 * used with each provider) with its store, and the provider keys, which live only in the
 * credential store.
 */
import { createStore } from "zustand/vanilla";
import { bridge } from "../bridge/bridge";
import { pageStorage } from "../store/pageStorage";
import { aiDefaultUrls, aiKeyId, aiProviders, isAiProvider, isCloudProvider } from "./providers";
import type { AiProvider } from "./providers";

export const AI_SETTINGS_KEY = "kv.ai";

export interface ProviderChoice {
  url: string;
  model: string;
}

export interface AiSettings {
  provider: AiProvider;
  url: string;
  model: string;
  per: Partial<Record<AiProvider, ProviderChoice>>;
}

export type AiSettingsPatch = Partial<Pick<AiSettings, "provider" | "url" | "model">>;

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function readPerProvider(stored: unknown): AiSettings["per"] {
  const per: AiSettings["per"] = {};
  if (!isRecord(stored)) return per;
  for (const provider of aiProviders) {
    if (!Object.hasOwn(stored, provider)) continue;
    const entry = stored[provider];
    if (isRecord(entry) && typeof entry.url === "string" && typeof entry.model === "string") {
      per[provider] = { url: entry.url, model: entry.model };
    }
  }
  return per;
}

export function defaultAiSettings(): AiSettings {
  return { provider: "ollama", url: aiDefaultUrls.ollama, model: "", per: {} };
}

/** The stored record; each member of the wrong type falls back to its default alone. */
export function loadAiSettings(storage: Storage | undefined = pageStorage()): AiSettings {
  try {
    const stored: unknown = JSON.parse(storage?.getItem(AI_SETTINGS_KEY) ?? "{}");
    if (!isRecord(stored)) return defaultAiSettings();
    const provider = isAiProvider(stored.provider) ? stored.provider : "ollama";
    const url = isCloudProvider(provider)
      ? aiDefaultUrls[provider]
      : typeof stored.url === "string"
        ? stored.url
        : aiDefaultUrls[provider];
    const model = typeof stored.model === "string" ? stored.model : "";
    return { provider, url, model, per: readPerProvider(stored.per) };
  } catch {
    return defaultAiSettings();
  }
}

/** An address of http or https with something after it and no white space, and a model. */
export function isConfigured(settings: Pick<AiSettings, "url" | "model">): boolean {
  return /^https?:\/\/\S+$/i.test(settings.url.trim()) && settings.model.trim() !== "";
}

/** The settings after a patch: the old provider's choice remembered, the new one's restored. */
export function applyAiPatch(current: AiSettings, patch: AiSettingsPatch): AiSettings {
  const provider = patch.provider ?? current.provider;
  let url = patch.url ?? current.url;
  let model = patch.model ?? current.model;
  const per = { ...current.per, [current.provider]: { url: current.url, model: current.model } };
  if (patch.provider !== undefined && patch.provider !== current.provider) {
    const remembered = per[provider];
    if (patch.url === undefined) url = remembered?.url ?? aiDefaultUrls[provider];
    if (patch.model === undefined) model = remembered?.model ?? "";
  }
  if (isCloudProvider(provider)) url = aiDefaultUrls[provider];
  per[provider] = { url, model };
  return { provider, url, model, per };
}

export interface AiSettingsState extends AiSettings {
  set(patch: AiSettingsPatch): void;
}

export type AiSettingsStore = ReturnType<typeof createAiSettingsStore>;

export function createAiSettingsStore(storage: () => Storage | undefined = pageStorage) {
  return createStore<AiSettingsState>()((setState, getState) => ({
    ...loadAiSettings(storage()),
    set(patch) {
      const { provider, url, model, per } = applyAiPatch(getState(), patch);
      try {
        storage()?.setItem(AI_SETTINGS_KEY, JSON.stringify({ provider, url, model, per }));
      } catch {
        // Kept for this run only.
      }
      setState({ provider, url, model, per });
    },
  }));
}

export const aiSettingsStore = createAiSettingsStore();

/** The provider's saved key; one that cannot be read counts as none. */
export async function readAiKey(provider: AiProvider): Promise<string | null> {
  try {
    return await bridge.keychainGet(aiKeyId(provider));
  } catch {
    return null;
  }
}

export async function saveAiKey(provider: AiProvider, key: string): Promise<void> {
  await bridge.keychainSet(aiKeyId(provider), key);
}

export async function deleteAiKey(provider: AiProvider): Promise<void> {
  await bridge.keychainDelete(aiKeyId(provider));
}
