/** What the set-up dialog and the settings tab ask of the host, beyond the dictation store. */
import { bridge } from "../bridge/bridge";
import type { Translate } from "../i18n/translate";
import type { SpeechStore } from "./speechStore";

export interface SpeechViewHost {
  devices(): Promise<string[]>;
  /** The folder picker: a path, or null when dismissed. */
  pickFolder(title: string): Promise<string | null>;
  ask(
    message: string,
    options: { title: string; okLabel: string; cancelLabel: string },
  ): Promise<boolean>;
  remove(dir: string): Promise<unknown>;
}

export const pageSpeechViewHost: SpeechViewHost = {
  devices: () => bridge.speechDevices(),
  pickFolder: async (title) => {
    const picked = await bridge.open({ directory: true, multiple: false, title });
    return typeof picked === "string" ? picked : null;
  },
  ask: (message, options) => bridge.ask(message, { ...options, kind: "warning" }),
  remove: (dir) => bridge.speechRemove(dir),
};

/** The microphone names, or none when they cannot be listed. */
export function loadDevices(host: SpeechViewHost): Promise<string[]> {
  return host.devices().catch((): string[] => []);
}

/** Choose folder: a picked folder becomes the models folder and the status is asked anew; a
 * failure or a dismissed picker changes nothing. */
export async function chooseModelFolder(
  host: SpeechViewHost,
  store: SpeechStore,
  t: Translate,
): Promise<void> {
  let picked: string | null;
  try {
    picked = await host.pickFolder(t("sp.setup.choose"));
  } catch {
    return;
  }
  if (!picked) return;
  store.getState().set({ dir: picked });
  await store.getState().refresh();
}
