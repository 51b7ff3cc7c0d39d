/**
 * The AI tab of the settings dialog: provider, address, key and model, with the model list
 * loaded (or, for a cloud provider, the key checked) through the host.
 */
import { useEffect, useId, useState } from "react";
import { useStore } from "zustand";
import { bridge } from "../bridge/bridge";
import { useTranslate } from "../i18n/translate";
import {
  aiApiStyle,
  aiCloudNames,
  aiDefaultUrls,
  aiErrorText,
  aiProviders,
  isCloudProvider,
  type AiProvider,
} from "./providers";
import {
  aiSettingsStore as defaultStore,
  deleteAiKey,
  readAiKey,
  saveAiKey,
  type AiSettingsStore,
} from "./settings";
import { Choices } from "./Choices";
import "./ai.css";

/** The loaded ids offered as buttons. */
const MODEL_BUTTONS = 30;

interface Status {
  text: string;
  error: boolean;
}

export interface AiKeyAccess {
  available(): Promise<boolean>;
  read(provider: AiProvider): Promise<string | null>;
  save(provider: AiProvider, key: string): Promise<void>;
  remove(provider: AiProvider): Promise<void>;
  models: typeof bridge.aiModels;
}

const defaultAccess: AiKeyAccess = {
  available: () => bridge.keychainAvailable(),
  read: readAiKey,
  save: saveAiKey,
  remove: deleteAiKey,
  models: (baseUrl, apiKey, api) => bridge.aiModels(baseUrl, apiKey, api),
};

export function AiSettingsPanel({
  store = defaultStore,
  access = defaultAccess,
}: {
  store?: AiSettingsStore;
  access?: AiKeyAccess;
}) {
  const t = useTranslate();
  const { provider, url, model, set } = useStore(store);
  const cloud = isCloudProvider(provider);
  const [keychain, setKeychain] = useState<boolean | null>(null);
  const [keySaved, setKeySaved] = useState(false);
  const [keyField, setKeyField] = useState("");
  const [models, setModels] = useState<string[]>([]);
  const [status, setStatus] = useState<Status | null>(null);
  const [loading, setLoading] = useState(false);
  const listId = useId();

  useEffect(() => {
    let live = true;
    void access.available().then((ok) => live && setKeychain(ok));
    return () => {
      live = false;
    };
  }, [access]);

  useEffect(() => {
    let live = true;
    setKeyField("");
    setKeySaved(false);
    void access.read(provider).then((key) => live && setKeySaved(key !== null));
    return () => {
      live = false;
    };
  }, [access, provider]);

  useEffect(() => {
    setModels([]);
    setStatus(null);
  }, [provider, url]);

  const cloudName = cloud ? aiCloudNames[provider] : "";
  const typedKey = keyField.trim();
  const canLoad = !loading && url.trim() !== "" && (!cloud || keySaved || typedKey !== "");

  const load = async () => {
    setLoading(true);
    setStatus(null);
    try {
      const key = typedKey !== "" ? typedKey : await access.read(provider);
      const ids = await access.models(url.trim(), key, aiApiStyle(provider));
      setModels(ids);
      if (ids.length === 0) setStatus({ text: t("ai.set.noModels"), error: true });
      else
        setStatus({
          text: t(cloud ? "ai.set.checkOk" : "ai.set.loaded", { n: ids.length }),
          error: false,
        });
    } catch (error) {
      setStatus({ text: aiErrorText(error, url, model, t), error: true });
    } finally {
      setLoading(false);
    }
  };

  const saveKey = async () => {
    try {
      await access.save(provider, typedKey);
      setKeySaved(true);
      setKeyField("");
    } catch {
      setStatus({ text: t("ai.set.keyNone"), error: true });
    }
  };

  const removeKey = async () => {
    try {
      await access.remove(provider);
    } catch {
      // Shown as removed either way; the next read tells.
    }
    setKeySaved(false);
  };

  return (
    <div className="ai-settings" data-ai-set="panel">
      <div className="setting-hint" data-ai-set="intro">
        {t("ai.set.intro")}
      </div>

      <div className="setting-row stack">
        <div className="setting-text">
          <div className="setting-name">{t("ai.set.provider")}</div>
          {cloud && (
            <div className="setting-hint">{t("ai.set.cloudHint", { name: cloudName })}</div>
          )}
          {provider === "custom" && <div className="setting-hint">{t("ai.set.customHint")}</div>}
        </div>
        <Choices<AiProvider>
          className="seg setting-seg"
          group={{ "data-ai-set": "provider" }}
          values={aiProviders}
          value={provider}
          label={(id) => t(`ai.prov.${id}`)}
          onPick={(id) => set({ provider: id })}
        />
      </div>

      <label className="setting-row stack field">
        <span className="setting-name">{t("ai.set.url")}</span>
        <input
          type="text"
          data-ai-set="url"
          value={url}
          placeholder={aiDefaultUrls.ollama}
          spellCheck={false}
          readOnly={cloud}
          disabled={cloud}
          onChange={(event) => set({ url: event.target.value })}
        />
      </label>

      <div className="setting-row stack" data-ai-set="key">
        <div className="setting-text">
          <div className="setting-name">{t(cloud ? "ai.set.keyCloud" : "ai.set.key")}</div>
          <div className="setting-hint">
            {keychain === false
              ? t("ai.set.keyNone")
              : cloud
                ? t("ai.set.keyCloudHint", { name: cloudName })
                : t("ai.set.keyHint")}
          </div>
        </div>
        {keychain &&
          (keySaved ? (
            <div className="ai-key-row">
              <span data-ai-set="keySaved">{t("ai.set.keySaved")}</span>
              <button type="button" data-ai-set="keyRemove" onClick={() => void removeKey()}>
                {t("ai.set.keyRemove")}
              </button>
            </div>
          ) : (
            <div className="ai-key-row">
              <input
                type="password"
                data-ai-set="keyField"
                autoComplete="off"
                value={keyField}
                onChange={(event) => setKeyField(event.target.value)}
              />
              <button
                type="button"
                data-ai-set="keySave"
                disabled={typedKey === ""}
                onClick={() => void saveKey()}
              >
                {t("ai.set.keySave")}
              </button>
            </div>
          ))}
      </div>

      <div className="setting-row stack">
        <label className="setting-name" htmlFor={`${listId}-model`}>
          {t("ai.set.model")}
        </label>
        <div className="ai-model-row">
          <input
            id={`${listId}-model`}
            type="text"
            data-ai-set="model"
            value={model}
            list={listId}
            placeholder={t("ai.set.pick")}
            spellCheck={false}
            onChange={(event) => set({ model: event.target.value })}
          />
          <datalist id={listId}>
            {models.map((id) => (
              <option key={id} value={id} />
            ))}
          </datalist>
          <button type="button" data-ai-set="load" disabled={!canLoad} onClick={() => void load()}>
            {t(cloud ? "ai.set.check" : "ai.set.load")}
          </button>
        </div>
        {status && (
          <div className={status.error ? "ai-status err" : "ai-status"} data-ai-set="status">
            {status.text}
          </div>
        )}
        {models.length > 0 && (
          <div className="ai-models" data-ai-set="models">
            {models.slice(0, MODEL_BUTTONS).map((id) => (
              <button
                key={id}
                type="button"
                className={id === model ? "on" : undefined}
                data-model={id}
                onClick={() => set({ model: id })}
              >
                {id}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
