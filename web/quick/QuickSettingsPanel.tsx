/**
 * The quick-access tab of the settings dialog: the shortcut with its capture, background mode
 * and automatic pasting. It saves and applies through the quick-access store itself.
 */
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { useTranslate } from "../i18n/translate";
import { quickStore as defaultStore, type QuickStore } from "./quickStore";
import { DEFAULT_QUICK_SHORTCUT } from "./settings";
import { shortcutFromKey } from "./shortcut";
import "./quick.css";

export function QuickSettingsPanel({ store = defaultStore }: { store?: QuickStore }) {
  const t = useTranslate();
  const quick = useStore(store);
  const [capturing, setCapturing] = useState(false);
  const [captureError, setCaptureError] = useState("");

  useEffect(() => {
    if (!capturing) return;
    // Taken before every other handler of the window, so no shortcut of the page fires.
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        setCapturing(false);
        setCaptureError("");
        return;
      }
      const result = shortcutFromKey(event);
      if (result.kind === "pending") return;
      if (result.kind === "error") {
        setCaptureError(
          t(result.reason === "mod" ? "settings.quickNeedMod" : "settings.quickInvalid"),
        );
        return;
      }
      setCaptureError("");
      setCapturing(false);
      store.getState().set({ shortcut: result.value });
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing, store, t]);

  const statusText =
    captureError ||
    {
      taken: t("settings.quickTaken"),
      invalid: t("settings.quickInvalid"),
      unavailable: t("settings.quickUnavailable"),
      ok: t("settings.quickActive", { key: quick.shortcut }),
      off: "",
    }[quick.status];
  const statusIsError =
    captureError !== "" || quick.status === "taken" || quick.status === "invalid";
  const pasteDisabled = quick.status !== "unavailable" && !quick.pasteSupported;

  return (
    <div className="setting-row stack quick-setting" data-setting="quick">
      <div className="setting-name">{t("settings.quickOn")}</div>
      <div className="setting-hint">{t("settings.quickOnHint")}</div>
      <Check store={store} field="enabled" label={t("settings.quickOn")} />
      {quick.enabled && (
        <div className="quick-key-row">
          <span data-quick-set="shortcut">
            {t("settings.quickKey")}:{" "}
            {capturing ? t("settings.quickPress") : <b>{quick.shortcut}</b>}
          </span>
          <button
            type="button"
            data-quick-set="change"
            onClick={() => {
              setCaptureError("");
              setCapturing(!capturing);
            }}
          >
            {t("settings.quickChange")}
          </button>
          {quick.shortcut !== DEFAULT_QUICK_SHORTCUT && (
            <button
              type="button"
              data-quick-set="default"
              onClick={() => {
                setCaptureError("");
                setCapturing(false);
                store.getState().set({ shortcut: DEFAULT_QUICK_SHORTCUT, chosen: false });
              }}
            >
              {t("settings.quickDefault")}
            </button>
          )}
        </div>
      )}
      {quick.enabled && statusText && (
        <div
          role="status"
          data-quick-set="status"
          className={"quick-status" + (statusIsError ? " error" : "")}
        >
          {statusText}
        </div>
      )}
      <Check store={store} field="background" label={t("settings.quickBackground")} />
      <div className="setting-hint">{t("settings.quickBackgroundHint")}</div>
      <Check
        store={store}
        field="autopaste"
        label={t("settings.quickPaste")}
        disabled={pasteDisabled}
      />
      <div className="setting-hint">
        {t(pasteDisabled ? "settings.quickPasteLinux" : "settings.quickPasteHint")}
      </div>
    </div>
  );
}

/** A check box bound to one flag of the settings. */
function Check(props: {
  store: QuickStore;
  field: "enabled" | "background" | "autopaste";
  label: string;
  disabled?: boolean;
}) {
  const checked = useStore(props.store, (s) => s[props.field]);
  return (
    <label className="check">
      <input
        type="checkbox"
        data-quick-set={props.field}
        checked={checked}
        disabled={props.disabled}
        onChange={(event) => props.store.getState().set({ [props.field]: event.target.checked })}
      />
      {props.label}
    </label>
  );
}
