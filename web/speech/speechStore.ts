/**
 * The dictation store: the settings, where a recording stands (phase, level, seconds), the
 * last model status, the set-up dialog flag and the model download's progress. The host calls
 * go through an environment, so tests hand the store a bridge of their own.
 */
import { createStore, type StoreApi } from "zustand/vanilla";
import {
  bridge,
  type LevelEvent,
  type SpeechDownloadEvent,
  type SpeechStatus,
  type StreamHandle,
  type TranscriptResult,
} from "../bridge/bridge";
import { currentLang } from "../i18n/translate";
import { playBeep, type BeepKind } from "./beep";
import {
  loadSpeechSettings,
  saveSpeechSettings,
  speechSettingsOf,
  type SpeechSettings,
} from "./settings";

export type DictationPhase = "idle" | "starting" | "recording" | "transcribing";

export type DownloadProgress =
  | { phase: "idle" | "download" | "verify" | "done"; done: number; total: number }
  | { phase: "error"; done: number; total: number; kind: string; message: string };

export interface SpeechState extends SpeechSettings {
  phase: DictationPhase;
  level: number | null;
  secs: number | null;
  status: SpeechStatus | null;
  setupOpen: boolean;
  dl: DownloadProgress;
  /** Saves the merged settings and puts them into the store. */
  set(patch: Partial<SpeechSettings>): void;
  /** The new status, or null when the query failed (the last one is kept then). */
  refresh(): Promise<SpeechStatus | null>;
  openSetup(open: boolean): void;
  startDownload(): Promise<void>;
  cancelDownload(): void;
  /** Starts a recording from idle; rejects with the start's error (back to idle). */
  begin(): Promise<void>;
  /** The running recording's text ("" when none runs); back to idle either way. */
  finish(): Promise<string>;
  /** Cancels a starting or running recording without transcribing it. */
  abort(): Promise<void>;
}

export type SpeechStore = StoreApi<SpeechState>;

/** What the store needs of its surroundings; the page's own by default. */
export interface SpeechEnv {
  load(): SpeechSettings;
  save(settings: SpeechSettings): void;
  status(dir: string): Promise<SpeechStatus>;
  download(dir: string, onEvent: (event: SpeechDownloadEvent) => void): Promise<StreamHandle>;
  recordStart(device: string): Promise<unknown>;
  recordStop(language: string, dir: string): Promise<TranscriptResult>;
  recordCancel(): Promise<unknown>;
  onLevel(handler: (event: LevelEvent) => void): Promise<() => void>;
  beep(kind: BeepKind): void;
  /** The interface language in use. */
  uiLang(): string;
  later(ms: number, run: () => void): void;
}

export const pageSpeechEnv: SpeechEnv = {
  load: () => loadSpeechSettings(),
  save: (settings) => saveSpeechSettings(settings),
  status: (dir) => bridge.speechStatus(dir),
  download: (dir, onEvent) => bridge.speechDownload(dir, onEvent),
  recordStart: (device) => bridge.speechRecordStart(device),
  recordStop: (language, dir) => bridge.speechRecordStop(language, dir),
  recordCancel: () => bridge.speechRecordCancel(),
  onLevel: (handler) => bridge.speechOnLevel(handler),
  beep: playBeep,
  uiLang: currentLang,
  later: (ms, run) => void setTimeout(run, ms),
};

/** The language sent with the stop: the chosen one, else the interface's. */
export function dictationLanguage(state: Pick<SpeechSettings, "language">, uiLang: string): string {
  return state.language !== "" ? state.language : uiLang;
}

/** The beep follows the stop by this long, so it does not end up in the recording. */
export const STOP_BEEP_DELAY_MS = 120;

const idleDownload: DownloadProgress = { phase: "idle", done: 0, total: 0 };

function field(error: unknown, name: "kind" | "message"): string | undefined {
  const value =
    typeof error === "object" && error !== null
      ? (error as Record<string, unknown>)[name]
      : undefined;
  return typeof value === "string" ? value : undefined;
}

export function createSpeechStore(env: SpeechEnv = pageSpeechEnv): SpeechStore {
  // One of each for the page: the running download's cancel and the level subscription's end.
  let cancelRunning: (() => void) | null = null;
  let stopLevels: (() => void) | null = null;
  // Raised by each abort, so a start answered after its abort does not count as recording.
  let aborts = 0;
  const endLevels = () => {
    const stop = stopLevels;
    stopLevels = null;
    stop?.();
  };

  return createStore<SpeechState>()((set, get) => {
    const beep = (kind: BeepKind) => {
      if (get().sound) env.beep(kind);
    };
    const backToIdle = () => set({ phase: "idle", level: 0, secs: 0 });

    return {
      ...env.load(),
      phase: "idle",
      level: 0,
      secs: 0,
      status: null,
      setupOpen: false,
      dl: idleDownload,

      set(patch) {
        const next = speechSettingsOf({ ...speechSettingsOf(get()), ...patch });
        env.save(next);
        set(next);
      },

      async refresh() {
        try {
          const status = await env.status(get().dir);
          set({ status });
          return status;
        } catch {
          return null;
        }
      },

      openSetup(open) {
        if (!open) {
          set({ setupOpen: false });
          return;
        }
        set({ setupOpen: true, dl: idleDownload });
        void get().refresh();
      },

      async startDownload() {
        set({ dl: { phase: "download", done: 0, total: get().status?.model_bytes ?? 0 } });
        const onEvent = (event: SpeechDownloadEvent) => {
          if (event.phase === "download") {
            const { done, total } = event;
            set({ dl: { phase: done >= total && total > 0 ? "verify" : "download", done, total } });
          } else if (event.phase === "done") {
            cancelRunning = null;
            set({ dl: { phase: "done", done: event.total, total: event.total } });
            void get().refresh();
          } else {
            cancelRunning = null;
            // Any other phase ends the download as a failure.
            const failure = event as Partial<Extract<SpeechDownloadEvent, { phase: "error" }>>;
            const { done = 0, total = 0, kind = "download_failed", message = "" } = failure;
            set({ dl: { phase: "error", done, total, kind, message } });
          }
        };
        try {
          const handle = await env.download(get().dir, onEvent);
          // The download may have ended before its start was answered.
          const dl = get().dl;
          if (dl.phase === "download" || dl.phase === "verify") cancelRunning = handle.cancel;
        } catch (error) {
          set({
            dl: {
              phase: "error",
              done: 0,
              total: 0,
              kind: field(error, "kind") ?? "download_failed",
              message: field(error, "message") ?? String(error),
            },
          });
        }
      },

      cancelDownload() {
        cancelRunning?.();
      },

      async begin() {
        if (get().phase !== "idle") return;
        set({ phase: "starting", level: 0, secs: 0 });
        const abortsBefore = aborts;
        try {
          await env.recordStart(get().device);
        } catch (error) {
          set({ phase: "idle" });
          throw error;
        }
        endLevels();
        void env
          .onLevel((event) => set({ level: event.level, secs: event.secs }))
          .then(
            (unsubscribe) => {
              const phase = get().phase;
              if (phase === "recording" || phase === "starting") {
                endLevels();
                stopLevels = unsubscribe;
              } else unsubscribe();
            },
            () => {
              // No level display for this recording; the recording itself runs on.
            },
          );
        // An abort while the start was under way ends this recording.
        if (aborts !== abortsBefore || get().phase !== "starting") return;
        set({ phase: "recording" });
        beep("start");
      },

      async finish() {
        if (get().phase !== "recording") return "";
        set({ phase: "transcribing" });
        endLevels();
        env.later(STOP_BEEP_DELAY_MS, () => beep("stop"));
        try {
          const reply = await env.recordStop(dictationLanguage(get(), env.uiLang()), get().dir);
          return reply.text;
        } finally {
          backToIdle();
        }
      },

      async abort() {
        const phase = get().phase;
        if (phase !== "recording" && phase !== "starting") return;
        aborts++;
        endLevels();
        try {
          await env.recordCancel();
        } catch {
          // A failed cancel leaves nothing for the page to undo.
        }
        backToIdle();
      },
    };
  });
}

/** The page's one dictation store. */
export const speechStore = createSpeechStore();
