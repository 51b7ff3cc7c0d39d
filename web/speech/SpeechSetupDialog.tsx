/**
 * The speech model's set-up: whether the model can be used, its size, the free space and the
 * folder, and its download with a progress bar that can be cancelled and resumed. Mounted once
 * by the main view; shown while the store's set-up flag is set. Every way of closing it cancels
 * a running download first.
 */
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { useTranslate } from "../i18n/translate";
import { langStore } from "../i18n/langStore";
import { ModalDialog } from "../settings/ModalDialog";
import { SPEECH_MODEL_CONVERTER } from "./attribution";
import { DeviceSelect } from "./DeviceSelect";
import { formatBytes, speechErrorText } from "./format";
import {
  speechStore as defaultStore,
  type DownloadProgress,
  type SpeechStore,
} from "./speechStore";
import { chooseModelFolder, loadDevices, pageSpeechViewHost, type SpeechViewHost } from "./views";
import "./speech.css";

/** The bar's width in per cent. */
export function progressPercent(dl: Pick<DownloadProgress, "done" | "total">): number {
  return dl.total > 0 ? Math.min(100, Math.round((dl.done / dl.total) * 100)) : 0;
}

export function SpeechSetupDialog({
  store = defaultStore,
  host = pageSpeechViewHost,
}: {
  store?: SpeechStore;
  host?: SpeechViewHost;
}) {
  const open = useStore(store, (s) => s.setupOpen);
  return open ? <SetupBox store={store} host={host} /> : null;
}

function SetupBox({ store, host }: { store: SpeechStore; host: SpeechViewHost }) {
  const t = useTranslate();
  const lang = useStore(langStore, (s) => s.lang);
  const status = useStore(store, (s) => s.status);
  const dir = useStore(store, (s) => s.dir);
  const dl = useStore(store, (s) => s.dl);
  const [devices, setDevices] = useState<string[]>([]);

  const close = useRef(() => {
    store.getState().cancelDownload();
    store.getState().openSetup(false);
  }).current;

  useEffect(() => {
    let live = true;
    void loadDevices(host).then((names) => live && setDevices(names));
    // Taken first, so that Escape closes this dialog alone.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopImmediatePropagation();
      close();
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      live = false;
      window.removeEventListener("keydown", onKey, true);
    };
  }, [host, close]);

  const running = dl.phase === "download" || dl.phase === "verify";
  let action: { id: string; label: string; run(): void };
  if (running) {
    action = {
      id: "cancel",
      label: t("sp.setup.cancel"),
      run: () => store.getState().cancelDownload(),
    };
  } else if (dl.phase === "done" || status?.installed) {
    action = { id: "close", label: t("sp.setup.close"), run: close };
  } else {
    const resume = dl.phase === "error" && dl.kind !== "bad_checksum" && dl.kind !== "no_space";
    action = {
      id: resume ? "resume" : "download",
      label: t(resume ? "sp.setup.resume" : "sp.setup.download"),
      run: () => void store.getState().startDownload(),
    };
  }

  return (
    <ModalDialog className="speech-setup" name="speechSetup" title={t("sp.tipSetup")} close={close}>
      <div className="dialog-body" data-speech="setup">
        {status && !status.cpu_ok ? (
          <div className="speech-alert" role="alert" data-speech-setup="cpu">
            {t("sp.setup.cpu")}
          </div>
        ) : (
          <>
            <p>{t("sp.setup.intro")}</p>
            <ul className="speech-facts" data-speech-setup="facts">
              <li>{t("sp.setup.size", { size: formatBytes(status?.model_bytes ?? 0, lang) })}</li>
              {status && (
                <li>{t("sp.setup.free", { free: formatBytes(status.free_bytes, lang) })}</li>
              )}
              <li>{t("sp.setup.where", { dir: status ? status.dir : dir })}</li>
            </ul>
            <p className="muted">{t("sp.setup.source", { converter: SPEECH_MODEL_CONVERTER })}</p>
            <DeviceSelect store={store} devices={devices} />
            {dl.phase !== "idle" && (
              <div data-speech-setup="progress">
                <div className="speech-progress">
                  <div style={{ width: `${progressPercent(dl)}%` }} />
                </div>
                <div className="muted" data-speech-setup="progress-text">
                  {dl.phase === "verify"
                    ? t("sp.setup.verify")
                    : dl.phase === "done"
                      ? t("sp.setup.done")
                      : t("sp.setup.progress", {
                          done: formatBytes(dl.done, lang),
                          total: formatBytes(dl.total, lang),
                        })}
                </div>
              </div>
            )}
            {dl.phase === "error" && (
              <div className="speech-alert" role="alert" data-speech-setup="error">
                {speechErrorText(t, lang, { kind: dl.kind, message: dl.message })}
              </div>
            )}
            <div className="speech-buttons">
              <button
                type="button"
                data-speech-setup="choose"
                disabled={running}
                onClick={() => void chooseModelFolder(host, store, t)}
              >
                {t("sp.setup.choose")}
              </button>
              <button
                type="button"
                className="primary"
                data-speech-setup={action.id}
                onClick={action.run}
              >
                {action.label}
              </button>
            </div>
          </>
        )}
      </div>
    </ModalDialog>
  );
}
