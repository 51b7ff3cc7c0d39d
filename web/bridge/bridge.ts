/**
 * The page's single way to the host: application commands, the plugin operations for dialogs,
 * picked files, outside URLs, HTTP and updates, and the two streamed jobs. Each window's page
 * has its own `bridge`; it holds no state beyond what a running stream needs.
 *
 * The host services that page code uses directly (events, window close requests, store files,
 * the application version, the window theme) are re-exported here, so nothing outside
 * web/bridge imports the low-level channel.
 */
import { invoke, listen, type HostEvent } from "./ipc";
import {
  fsExists,
  fsReadTextFile,
  fsWriteTextFile,
  fsReplaceTextFile,
  httpFetch,
  messageBox,
  openDialog,
  openerOpenUrl,
  processRestart,
  saveDialog,
  updaterCheck,
  updaterDownloadAndInstall,
  type MessageBoxOptions,
  type MessageKind,
  type OpenDialogOptions,
  type SaveDialogOptions,
} from "./plugins";

export { listen, emit, type HostEvent, type EventHandler } from "./ipc";
export {
  StoreFile,
  appVersion,
  onCloseRequested,
  onQuitRequested,
  windowDestroy,
  windowSetTheme,
  type CloseRequestedEvent,
  type DialogFilter,
  type MessageKind,
  type OpenDialogOptions,
  type SaveDialogOptions,
  type StoreOptions,
} from "./plugins";

// ---- records that cross the wire ------------------------------------------------------------

export type ApiStyle = "openai" | "anthropic";

export interface ChatMessage {
  role: string;
  content: string;
}

/** The `request` of ai_chat_start; a host record, so its keys are snake_case. */
export interface ChatRequest {
  base_url: string;
  api_key?: string | null;
  model: string;
  messages: ChatMessage[];
  api?: ApiStyle;
}

/** Payload on ai://<id>: any number of chunks, then exactly one done or error. */
export type AiEvent =
  | { type: "chunk"; text: string }
  | { type: "done" }
  | { type: "error"; kind: string; message: string };

/** Payload on speech://dl/<id>: progress, then exactly one done or error. */
export type SpeechDownloadEvent =
  | { phase: "download" | "done"; done: number; total: number }
  | { phase: "error"; kind: string; message: string; done: number; total: number };

export interface LevelEvent {
  level: number | null;
  secs: number | null;
}

export interface SpeechStatus {
  installed: boolean;
  path: string;
  dir: string;
  free_bytes: number;
  model_bytes: number;
  cpu_ok: boolean;
}

export interface TranscriptResult {
  text: string;
  audio_secs: number | null;
  ms: number;
}

export type QuickLabels = { open: string; quick: string; quit: string } | [string, string, string];

/** A running streamed job; see aiChat and speechDownload for what cancel does. */
export interface StreamHandle {
  cancel(): void;
}

// ---- plugin operation parameters --------------------------------------------------------

export interface DialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

/** Accepted for call compatibility; the host reads and writes UTF-8 only. */
export interface FileOptions {
  encoding?: "utf-8";
}

export interface HttpOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

export interface HttpResult {
  status: number;
  text: string;
}

export interface Update {
  version: string;
  notes: string | undefined;
  /** Downloads, verifies and installs, then restarts the application. */
  install(onProgress?: (done: number, total: number) => void): Promise<void>;
}

const HTTP_CONNECT_TIMEOUT_MS = 15_000;
const FETCH_TEXT_CONNECT_TIMEOUT_MS = 8_000;
const UPDATER_CHECK_TIMEOUT_MS = 15_000;

// ---- helpers ----------------------------------------------------------------------------------

/** A fresh id for one streamed job: a v4 UUID without dashes. */
function requestId(): string {
  return crypto.randomUUID().replace(/-/g, "");
}

/** An empty or missing text is sent as null. */
function orNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === "" ? null : value;
}

function ignoreFailure(call: Promise<unknown>): Promise<void> {
  return call.then(
    () => undefined,
    () => undefined, // the callers of these operations have nothing to do with a failure
  );
}

function dialogOptions(options: string | DialogOptions | undefined): DialogOptions {
  if (typeof options === "string") return { title: options };
  return options ?? {};
}

/** The message box's wire object, without keys that have no value. */
function boxOptions(
  message: string,
  buttons: MessageBoxOptions["buttons"],
  fields: DialogOptions,
): MessageBoxOptions {
  const box: MessageBoxOptions = { message, buttons };
  if (fields.title !== undefined) box.title = fields.title;
  if (fields.kind !== undefined) box.kind = fields.kind;
  if (fields.okLabel !== undefined) box.okLabel = fields.okLabel;
  if (fields.cancelLabel !== undefined) box.cancelLabel = fields.cancelLabel;
  return box;
}

/** A path string is used as it is; a file URL becomes its path; other URLs are refused. */
function filePath(path: string | URL): string {
  if (!(path instanceof URL)) return path;
  if (path.protocol !== "file:") throw new TypeError("Must be a file URL.");
  const local = decodeURIComponent(path.pathname);
  return path.host === "" || path.host === "localhost" ? local : `//${path.host}${local}`;
}

/**
 * Subscribes first and starts the job only once the host has registered the listener, so no
 * event of the job is lost. The subscription ends at the first final payload, or when the
 * start fails (rejecting with the start's own error).
 */
async function startStream<E>(
  channel: string,
  isFinal: (payload: E) => boolean,
  onEvent: (payload: E) => void,
  start: () => Promise<unknown>,
): Promise<() => void> {
  let ended = false;
  let unsubscribe: (() => void) | null = null;
  const end = () => {
    ended = true;
    unsubscribe?.();
  };
  unsubscribe = await listen<E>(channel, (event: HostEvent<E>) => {
    if (ended) return;
    try {
      onEvent(event.payload);
    } finally {
      if (isFinal(event.payload)) end();
    }
  });
  if (ended) unsubscribe();
  try {
    await start();
  } catch (error) {
    end();
    throw error;
  }
  return end;
}

function makeUpdate(info: { rid: number; version: string; notes?: string | null }): Update {
  return {
    version: info.version,
    notes: info.notes ?? undefined,
    async install(onProgress) {
      let done = 0;
      let total = 0;
      await updaterDownloadAndInstall(info.rid, (event) => {
        if (event.event === "Started") {
          total = event.data.contentLength ?? 0;
        } else if (event.event === "Progress") {
          done += event.data.chunkLength;
          onProgress?.(done, total);
        }
      });
      await processRestart();
    },
  };
}

// ---- the bridge ---------------------------------------------------------------------------------

export const bridge = {
  // team folder
  teamDirList: (root: string, rel: string) => invoke<string[]>("team_dir_list", { root, rel }),
  teamFileRead: (root: string, rel: string) =>
    invoke<string | null>("team_file_read", { root, rel }),
  teamFileCreate: (root: string, rel: string, text: string) =>
    invoke<null>("team_file_create", { root, rel, text }),

  // credential store
  // An optional feature: a credential store that cannot be asked counts as none.
  keychainAvailable: () => invoke<boolean>("keychain_available", {}).catch(() => false),
  keychainSet: (id: string, secret: string) => invoke<null>("keychain_set", { id, secret }),
  keychainGet: (id: string) => invoke<string | null>("keychain_get", { id }),
  keychainDelete: (id: string) => invoke<null>("keychain_delete", { id }),

  // AI
  /**
   * Streams one chat on ai://<id>. cancel() stops listening first, so nothing more reaches
   * onEvent (the host sends no final event for a cancelled chat), then asks the host to abort.
   */
  async aiChat(request: ChatRequest, onEvent: (event: AiEvent) => void): Promise<StreamHandle> {
    const id = requestId();
    const end = await startStream<AiEvent>(
      `ai://${id}`,
      (event) => event.type !== "chunk",
      onEvent,
      () => invoke("ai_chat_start", { id, request }),
    );
    return {
      cancel() {
        end();
        void ignoreFailure(invoke("ai_chat_cancel", { id }));
      },
    };
  },
  aiModels: (baseUrl: string, apiKey?: string | null, api: ApiStyle | null = "openai") =>
    invoke<string[]>("ai_models", { baseUrl, apiKey: orNull(apiKey), api }),

  // dictation
  speechStatus: (dir?: string | null) =>
    invoke<SpeechStatus>("speech_status", { dir: orNull(dir) }),
  // Devices that cannot be listed are offered as none.
  speechDevices: () => invoke<string[]>("speech_devices", {}).catch((): string[] => []),
  /**
   * Downloads the speech model, reporting on speech://dl/<id>. cancel() only asks the host to
   * stop: the download's final error (kind "cancelled") still reaches onEvent and ends it.
   */
  async speechDownload(
    dir: string | null | undefined,
    onEvent: (event: SpeechDownloadEvent) => void,
  ): Promise<StreamHandle> {
    const id = requestId();
    await startStream<SpeechDownloadEvent>(
      `speech://dl/${id}`,
      (event) => event.phase !== "download",
      onEvent,
      () => invoke("speech_model_download", { id, dir: orNull(dir) }),
    );
    return {
      cancel() {
        void ignoreFailure(invoke("speech_model_cancel", { id }));
      },
    };
  },
  speechRemove: (dir?: string | null) => invoke<null>("speech_model_remove", { dir: orNull(dir) }),
  speechRecordStart: (device?: string | null) =>
    invoke<null>("speech_record_start", { device: orNull(device) }),
  speechRecordStop: (language: string, dir?: string | null) =>
    invoke<TranscriptResult>("speech_record_stop", { language, dir: orNull(dir) }),
  speechRecordCancel: () => ignoreFailure(invoke("speech_record_cancel", {})),
  speechOnLevel: (handler: (event: LevelEvent) => void) =>
    listen<LevelEvent>("speech://level", (event) => handler(event.payload)),

  // quick access
  quickConfigure: (
    shortcut: string | null,
    background: boolean,
    autopaste: boolean,
    labels: QuickLabels,
  ) => invoke<{ active: boolean }>("quick_configure", { shortcut, background, autopaste, labels }),
  // Automatic pasting is offered only when the host says it works.
  quickPasteSupported: () => invoke<boolean>("quick_paste_supported", {}).catch(() => false),
  quickHide: (paste: boolean) => ignoreFailure(invoke("quick_hide", { paste })),
  quickOpenMain: () => ignoreFailure(invoke("quick_open_main", {})),

  // cloud sign-in
  googleStart: () => invoke<number>("google_auth_start", {}),
  googleWait: (expectedState: string) => invoke<string>("google_auth_wait", { expectedState }),

  // dialogs
  /**
   * Two buttons: okLabel ("Yes") and cancelLabel ("No") when either is given, else the
   * system's Yes and No. True exactly when the confirming button was pressed.
   */
  async ask(message: string, options?: string | DialogOptions): Promise<boolean> {
    const fields = dialogOptions(options);
    const custom = fields.okLabel !== undefined || fields.cancelLabel !== undefined;
    const confirm = fields.okLabel ?? "Yes";
    const box = boxOptions(
      message,
      "yesNo",
      custom ? { ...fields, okLabel: confirm, cancelLabel: fields.cancelLabel ?? "No" } : fields,
    );
    return (await messageBox(box)) === confirm;
  },
  /** One button (okLabel, else the system's OK); resolves with the pressed button's label. */
  message(text: string, options?: string | DialogOptions): Promise<string> {
    const { cancelLabel: _unused, ...fields } = dialogOptions(options);
    return messageBox(boxOptions(text, "ok", fields));
  },
  open: (options: OpenDialogOptions = {}) => openDialog(Object.freeze({ ...options })),
  save: (options: SaveDialogOptions = {}) => saveDialog(Object.freeze({ ...options })),

  // picked files
  async readTextFile(path: string | URL, _options?: FileOptions): Promise<string> {
    return fsReadTextFile(filePath(path));
  },
  async writeTextFile(path: string | URL, text: string, _options?: FileOptions): Promise<void> {
    await fsWriteTextFile(filePath(path), text);
  },
  /** Writes only while the file holds `expected` (null: no file); false when it had changed. */
  replaceTextFile(path: string | URL, text: string, expected: string | null): Promise<boolean> {
    return fsReplaceTextFile(filePath(path), text, expected);
  },
  async exists(path: string | URL, _options?: FileOptions): Promise<boolean> {
    return fsExists(filePath(path));
  },

  /**
   * Opens the URL with the system's handler. A program named by the page is never run, so
   * `_program` is accepted for call compatibility and not sent.
   */
  async openUrl(url: string, _program?: string): Promise<void> {
    await openerOpenUrl(url);
  },

  // outside HTTP
  /** The whole body as text with the status; only transport failures and refusals reject. */
  async http(url: string, options: HttpOptions = {}): Promise<HttpResult> {
    const response = await httpFetch(url, {
      method: options.method,
      headers: options.headers,
      body: options.body,
      connectTimeout: HTTP_CONNECT_TIMEOUT_MS,
    });
    return { status: response.status, text: response.text };
  },
  /** A fresh GET of a text; any status outside 200 to 299 rejects with "HTTP <status>". */
  async fetchText(url: string): Promise<string> {
    const response = await httpFetch(url, {
      method: "GET",
      headers: { "Cache-Control": "no-cache" },
      connectTimeout: FETCH_TEXT_CONNECT_TIMEOUT_MS,
    });
    if (response.status < 200 || response.status > 299) {
      throw new Error(`HTTP ${response.status}`);
    }
    return response.text;
  },

  // updates
  async updaterCheck(): Promise<Update | null> {
    const info = await updaterCheck(UPDATER_CHECK_TIMEOUT_MS);
    return info ? makeUpdate(info) : null;
  },
};

export type Bridge = typeof bridge;
