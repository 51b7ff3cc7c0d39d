/**
 * The dictation tab of the settings dialog: the speech model with its folder and removal, the
 * recognition language, the microphone, the shortcut and mouse button with their capture, the
 * operating mode and the beep. It saves through the dictation store itself.
 */
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { langStore } from "../i18n/langStore";
import { useTranslate, type Translate } from "../i18n/translate";
import { SettingRow } from "../settings/SettingRow";
import { speechLicenseText } from "./attribution";
import { DeviceSelect } from "./DeviceSelect";
import { formatBytes } from "./format";
import { hotkeyFromEvent, isDictationKeyValid } from "./keys";
import {
  dictationLanguages,
  dictationMouseButtons,
  mouseButtonNames,
  type DictationMode,
  type DictationMouse,
} from "./settings";
import { speechStore as defaultStore, type SpeechStore } from "./speechStore";
import { chooseModelFolder, loadDevices, pageSpeechViewHost, type SpeechViewHost } from "./views";
import "./speech.css";

type Capture = "none" | "key" | "mouse";

/** A language's name in the interface language; the code itself where names are unknown. */
function languageName(code: string, uiLang: string): string {
  try {
    return new Intl.DisplayNames([uiLang], { type: "language" }).of(code) ?? code;
  } catch {
    return code;
  }
}

/**
 * What a captured key press does: ignored (a bare modifier), ends the capture (Escape, or a
 * shortcut that is accepted and stored), or keeps it going with the message that a modifier
 * is needed.
 */
export function captureKey(
  event: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">,
):
  { kind: "ignore" } | { kind: "cancel" } | { kind: "accept"; key: string } | { kind: "needsMod" } {
  if (event.key === "Escape") return { kind: "cancel" };
  const text = hotkeyFromEvent(event);
  if (text === null) return { kind: "ignore" };
  return isDictationKeyValid(text) ? { kind: "accept", key: text } : { kind: "needsMod" };
}

export function SpeechSettingsTab({
  store = defaultStore,
  host = pageSpeechViewHost,
}: {
  store?: SpeechStore;
  host?: SpeechViewHost;
}) {
  const t = useTranslate();
  const lang = useStore(langStore, (s) => s.lang);
  const speech = useStore(store);
  const [devices, setDevices] = useState<string[]>([]);
  const [capture, setCapture] = useState<Capture>("none");
  const [message, setMessage] = useState("");

  useEffect(() => {
    let live = true;
    void store.getState().refresh();
    void loadDevices(host).then((names) => live && setDevices(names));
    return () => {
      live = false;
    };
  }, [store, host]);

  useEffect(() => {
    if (capture === "none") return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        setCapture("none");
        setMessage("");
        return;
      }
      if (capture !== "key") return;
      const result = captureKey(event);
      if (result.kind === "accept") {
        setCapture("none");
        setMessage("");
        store.getState().set({ key: result.key });
      } else if (result.kind === "needsMod") {
        setMessage(t("sp.set.keyNeedsMod"));
      }
    };
    const onMouse = (event: MouseEvent) => {
      if (capture !== "mouse") return;
      if (!(dictationMouseButtons as readonly number[]).includes(event.button)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setCapture("none");
      store.getState().set({ mouse: event.button as DictationMouse });
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("mousedown", onMouse, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("mousedown", onMouse, true);
    };
  }, [capture, store, t]);

  const status = speech.status;
  const size = formatBytes(status?.model_bytes ?? 0, lang);
  const removeModel = async () => {
    let yes = false;
    try {
      yes = await host.ask(t("sp.set.removeAsk", { size }), {
        title: t("sp.set.remove"),
        okLabel: t("sp.set.remove"),
        cancelLabel: t("common.cancel"),
      });
    } catch {
      yes = false;
    }
    if (!yes) return;
    try {
      await host.remove(store.getState().dir);
    } catch {
      // The status asked next shows what is left.
    }
    await store.getState().refresh();
  };

  return (
    <div className="setting-row stack" data-setting="speech">
      <div className="setting-hint">{t("sp.set.intro")}</div>

      <div className="speech-line" data-speech-set="model">
        <span className="setting-name">{t("sp.set.model")}</span>
        <span data-speech-set="state">
          {status?.installed ? t("sp.set.installed", { size }) : t("sp.set.missing")}
        </span>
        <span className="muted" data-speech-set="dir">
          {t("sp.set.dir")}: {status?.dir ?? ""}
        </span>
      </div>
      <div className="speech-line">
        <button
          type="button"
          data-speech-set="setup"
          onClick={() => store.getState().openSetup(true)}
        >
          {t("sp.set.setup")}
        </button>
        <button
          type="button"
          data-speech-set="choose"
          onClick={() => void chooseModelFolder(host, store, t)}
        >
          {t("sp.setup.choose")}
        </button>
        {status?.installed && (
          <button type="button" data-speech-set="remove" onClick={() => void removeModel()}>
            {t("sp.set.remove")}
          </button>
        )}
      </div>

      <label className="speech-field">
        {t("sp.set.language")}
        <select
          data-speech-set="language"
          value={speech.language}
          onChange={(event) => store.getState().set({ language: event.target.value })}
        >
          <option value="">{t("sp.set.langApp", { lang: languageName(lang, lang) })}</option>
          {dictationLanguages.map((code) => (
            <option key={code} value={code}>
              {languageName(code, lang)}
            </option>
          ))}
        </select>
      </label>

      <DeviceSelect store={store} devices={devices} />

      <div className="speech-line">
        <span>{t("sp.set.key")}:</span>
        <b data-speech-set="key">
          {capture === "key" ? t("sp.set.press") : speech.key || t("sp.set.none")}
        </b>
        <button
          type="button"
          data-speech-set="changeKey"
          onClick={() => {
            setMessage("");
            setCapture(capture === "key" ? "none" : "key");
          }}
        >
          {t("sp.set.change")}
        </button>
        {speech.key !== "" && (
          <button
            type="button"
            data-speech-set="clearKey"
            onClick={() => {
              setCapture("none");
              store.getState().set({ key: "" });
            }}
          >
            {t("sp.set.clear")}
          </button>
        )}
      </div>
      <div>
        <div className="speech-line">
          <span>{t("sp.set.mouse")}:</span>
          <b data-speech-set="mouse">
            {capture === "mouse" ? t("sp.set.pressMouse") : mouseText(speech.mouse, t)}
          </b>
          <button
            type="button"
            data-speech-set="changeMouse"
            onClick={() => {
              setMessage("");
              setCapture(capture === "mouse" ? "none" : "mouse");
            }}
          >
            {t("sp.set.change")}
          </button>
          {speech.mouse !== 0 && (
            <button
              type="button"
              data-speech-set="clearMouse"
              onClick={() => {
                setCapture("none");
                store.getState().set({ mouse: 0 });
              }}
            >
              {t("sp.set.clear")}
            </button>
          )}
        </div>
        <div className="setting-hint">{t("sp.set.mouseHint")}</div>
      </div>
      <div role="status" className="speech-message" data-speech-set="message">
        {message}
      </div>

      <SettingRow<DictationMode>
        id="speechMode"
        name={t("sp.set.mode")}
        value={speech.mode}
        stack
        options={[
          { value: "toggle", label: t("sp.set.modeToggle") },
          { value: "hold", label: t("sp.set.modeHold") },
        ]}
        onPick={(mode) => store.getState().set({ mode })}
      />

      <label className="check">
        <input
          type="checkbox"
          data-speech-set="sound"
          checked={speech.sound}
          onChange={(event) => store.getState().set({ sound: event.target.checked })}
        />
        {t("sp.set.sound")}
      </label>

      <div className="setting-hint" data-speech-set="license">
        {speechLicenseText(t)}
      </div>
    </div>
  );
}

function mouseText(mouse: DictationMouse, t: Translate): string {
  return mouse === 0 ? t("sp.set.none") : t(`sp.mouse.${mouseButtonNames[mouse]}`);
}
