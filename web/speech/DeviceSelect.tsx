/** The microphone choice: the system's default device, then every listed name. */
import { useStore } from "zustand";
import { useTranslate } from "../i18n/translate";
import type { SpeechStore } from "./speechStore";

export function DeviceSelect({ store, devices }: { store: SpeechStore; devices: string[] }) {
  const t = useTranslate();
  const device = useStore(store, (s) => s.device);
  return (
    <label className="speech-field">
      {t("sp.set.device")}
      <select
        data-speech-set="device"
        value={device}
        onChange={(event) => store.getState().set({ device: event.target.value })}
      >
        <option value="">{t("sp.set.deviceDefault")}</option>
        {devices.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
        {device !== "" && !devices.includes(device) && <option value={device}>{device}</option>}
      </select>
    </label>
  );
}
