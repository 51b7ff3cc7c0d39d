/**
 * The "sync" tab of the settings: the target (a folder or the cloud drive) with its state and
 * actions, the sync secret, and the last run's error or conflicts. Everything it shows and does
 * goes through the sync store. Texts of the sync file and the user are shown as text only.
 */
import { useState, type FormEvent } from "react";
import { useStore } from "zustand";
import { langStore } from "../i18n/langStore";
import { useTranslate } from "../i18n/translate";
import { signInConfigured } from "./google";
import { syncStore, type SyncStoreApi } from "./syncStore";
import "../styles/sync.css";

/** Codes whose file can be replaced with this device's state. */
const REPLACEABLE = new Set(["key", "corrupt", "format"]);

export interface SyncSettingsPanelProps {
  store?: SyncStoreApi;
  driveOffered?: boolean;
}

export function SyncSettingsPanel({
  store = syncStore(),
  driveOffered = signInConfigured(),
}: SyncSettingsPanelProps) {
  const t = useTranslate();
  const lang = useStore(langStore, (s) => s.lang);
  const s = useStore(store);
  const noSecret = s.hasSecret === false;
  const hasTarget = s.dir !== null || s.account !== null;
  const when = s.last === null ? null : new Date(s.last).toLocaleString(lang);

  return (
    <>
      <div className="setting-row stack" data-setting="sync">
        <div className="setting-text">
          <div className="setting-hint">{t("sync.hint")}</div>
        </div>
        {noSecret && (
          <div className="sync-msg err" role="alert">
            {t("sync.err.nosk")}
          </div>
        )}
        {hasTarget ? (
          <>
            {s.dir !== null ? (
              <div className="sync-line">
                {t("sync.folder")}:{" "}
                <span className="sync-dir" title={s.dir}>
                  {s.dir}
                </span>
              </div>
            ) : (
              <div className="sync-line">
                <span className="sync-dir" data-sync="account">
                  {t("sync.account", { account: s.account ?? "" })}
                </span>
              </div>
            )}
            {s.syncId !== null && (
              <div className="sync-line sync-id" data-sync="id">
                {t("sync.id", { id: s.syncId })}
              </div>
            )}
            <div className="sync-line" data-sync="status">
              {s.busy ? t("sync.busy") : when ? t("sync.last", { time: when }) : t("sync.never")}
            </div>
            <div className="sync-actions">
              <button
                type="button"
                className="primary"
                data-sync="now"
                disabled={s.busy}
                onClick={() => void s.syncNow()}
              >
                {t("sync.now")}
              </button>
              {s.dir !== null ? (
                <button
                  type="button"
                  data-sync="change"
                  disabled={s.busy}
                  onClick={() => void s.chooseFolder()}
                >
                  {t("sync.change")}
                </button>
              ) : (
                <button
                  type="button"
                  data-sync="reconnect"
                  disabled={s.busy}
                  onClick={() => void s.connectGoogle()}
                >
                  {t("sync.reconnect")}
                </button>
              )}
              <button
                type="button"
                data-sync="stop"
                title={t("sync.stopHint")}
                disabled={s.busy}
                onClick={() => void s.stop()}
              >
                {t("sync.stop")}
              </button>
            </div>
          </>
        ) : (
          <>
            <div className="sync-actions">
              <button
                type="button"
                className="primary"
                data-sync="choose"
                disabled={s.busy || noSecret}
                onClick={() => void s.chooseFolder()}
              >
                {t("sync.choose")}
              </button>
              {driveOffered && (
                <button
                  type="button"
                  data-sync="drive"
                  disabled={s.busy || noSecret}
                  onClick={() => void s.connectGoogle()}
                >
                  {t("sync.drive")}
                </button>
              )}
            </div>
            {driveOffered && <div className="sync-msg">{t("sync.driveHint")}</div>}
          </>
        )}
        {s.error !== null && (
          <div className="sync-msg err" role="alert" data-sync="error">
            {s.error}
          </div>
        )}
        {s.error !== null && s.errorCode !== null && REPLACEABLE.has(s.errorCode) && (
          <div className="sync-actions">
            <button
              type="button"
              data-sync="force"
              disabled={s.busy}
              onClick={() => void s.replaceFile()}
            >
              {t("sync.force")}
            </button>
          </div>
        )}
        {s.lastConflicts > 0 && (
          <div className="sync-msg" role="status">
            {t("sync.conflicts", { n: s.lastConflicts })}
          </div>
        )}
      </div>
      <SecretRow store={store} />
    </>
  );
}

/** The sync secret: made on the first device and shown once, or typed in from another. */
function SecretRow({ store }: { store: SyncStoreApi }) {
  const t = useTranslate();
  const s = useStore(store);
  const [entering, setEntering] = useState(false);
  const [text, setText] = useState("");
  const [invalid, setInvalid] = useState(false);
  const [copied, setCopied] = useState(false);

  if (s.hasSecret === null) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (await s.enterSecret(text)) {
      setEntering(false);
      setText("");
      setInvalid(false);
    } else {
      setInvalid(true);
    }
  };

  const copy = async (secret: string) => {
    try {
      await navigator.clipboard.writeText(secret);
      setCopied(true);
    } catch {
      // The clipboard refused: the secret stays on screen to be copied by hand.
    }
  };

  return (
    <div className="setting-row stack" data-setting="sync-secret">
      <div className="setting-text">
        <div className="setting-name">{t("sync.secretTitle")}</div>
        <div className="setting-hint">{t("sync.secretHint")}</div>
      </div>
      {s.newSecret !== null ? (
        <>
          <div className="sync-msg">{t("sync.secretShown")}</div>
          <code className="sync-secret" data-sync="new-secret">
            {s.newSecret}
          </code>
          <div className="sync-actions">
            <button type="button" onClick={() => void copy(s.newSecret!)}>
              {copied ? t("sync.secretCopied") : t("sync.secretCopy")}
            </button>
            <button
              type="button"
              className="primary"
              data-sync="secret-done"
              onClick={() => {
                setCopied(false);
                s.dismissNewSecret();
              }}
            >
              {t("sync.secretDone")}
            </button>
          </div>
        </>
      ) : entering ? (
        <form className="sync-secret-form" onSubmit={(event) => void submit(event)}>
          <input
            type="text"
            aria-label={t("sync.secretField")}
            placeholder={t("sync.secretField")}
            data-sync="secret-input"
            spellCheck={false}
            autoComplete="off"
            value={text}
            onChange={(event) => {
              setText(event.target.value);
              setInvalid(false);
            }}
          />
          <div className="sync-actions">
            <button type="button" onClick={() => setEntering(false)}>
              {t("common.cancel")}
            </button>
            <button type="submit" className="primary" data-sync="secret-save" disabled={s.busy}>
              {t("sync.secretSave")}
            </button>
          </div>
          {invalid && (
            <div className="sync-msg err" role="alert">
              {t("sync.secretInvalid")}
            </div>
          )}
        </form>
      ) : (
        <div className="sync-actions">
          {!s.hasSecret && (
            <button
              type="button"
              className="primary"
              data-sync="secret-create"
              disabled={s.busy}
              onClick={() => void s.createSecret()}
            >
              {t("sync.secretCreate")}
            </button>
          )}
          <button
            type="button"
            data-sync="secret-enter"
            disabled={s.busy}
            onClick={() => setEntering(true)}
          >
            {s.hasSecret ? t("sync.secretChange") : t("sync.secretEnter")}
          </button>
        </div>
      )}
    </div>
  );
}
