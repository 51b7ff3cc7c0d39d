/**
 * Page bindings of the host's plugins. Each function is one plugin operation; the argument
 * objects here are the wire format that the host's plugins read (src/host/plugins/).
 */
import { invoke, listen, type HostEvent } from "./ipc";

// ---- store: JSON store files in the data folder ------------------------------------------

export interface StoreOptions {
  autoSave?: boolean;
  defaults?: Record<string, unknown>;
}

/** An open store file. Values live in the host; save() writes the file atomically. */
export class StoreFile {
  private constructor(readonly rid: number) {}

  /** Opens (and reads) the named store file; rejects when it cannot be parsed. */
  static async load(path: string, options: StoreOptions = {}): Promise<StoreFile> {
    const rid = await invoke<number>("plugin:store|load", {
      path,
      options: { autoSave: options.autoSave ?? false, defaults: options.defaults ?? {} },
    });
    return new StoreFile(rid);
  }

  /** The already open store of that name, or null. */
  static async get(path: string): Promise<StoreFile | null> {
    const rid = await invoke<number | null>("plugin:store|get_store", { path });
    return rid === null ? null : new StoreFile(rid);
  }

  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("plugin:store|get", { rid: this.rid, key });
    return exists ? value : undefined;
  }
  set(key: string, value: unknown): Promise<void> {
    return invoke("plugin:store|set", { rid: this.rid, key, value });
  }
  has(key: string): Promise<boolean> {
    return invoke("plugin:store|has", { rid: this.rid, key });
  }
  delete(key: string): Promise<boolean> {
    return invoke("plugin:store|delete", { rid: this.rid, key });
  }
  clear(): Promise<void> {
    return invoke("plugin:store|clear", { rid: this.rid });
  }
  reset(): Promise<void> {
    return invoke("plugin:store|reset", { rid: this.rid });
  }
  keys(): Promise<string[]> {
    return invoke("plugin:store|keys", { rid: this.rid });
  }
  values(): Promise<unknown[]> {
    return invoke("plugin:store|values", { rid: this.rid });
  }
  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke("plugin:store|entries", { rid: this.rid });
  }
  length(): Promise<number> {
    return invoke("plugin:store|length", { rid: this.rid });
  }
  reload(): Promise<void> {
    return invoke("plugin:store|reload", { rid: this.rid });
  }
  save(): Promise<void> {
    return invoke("plugin:store|save", { rid: this.rid });
  }
}

// ---- dialog: message boxes and file dialogs -------------------------------------------------

export type MessageKind = "info" | "warning" | "error";

export interface MessageBoxOptions {
  message: string;
  title?: string;
  kind?: MessageKind;
  /** "ok": one button; "yesNo" / "okCancel": two. Custom labels replace the system's. */
  buttons: "ok" | "yesNo" | "okCancel";
  okLabel?: string;
  cancelLabel?: string;
}

/**
 * Shows a message box; resolves with the label of the pressed button ("Yes", "No", "Ok",
 * "Cancel" for system buttons, or the custom label). Closing the box counts as the cancel
 * button (or the only button of a one-button box).
 */
export function messageBox(options: MessageBoxOptions): Promise<string> {
  return invoke("plugin:dialog|message", { ...options });
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
  title?: string;
}

/** The open dialog: a path, a list of paths (multiple), or null when cancelled. */
export function openDialog(
  options: Readonly<OpenDialogOptions>,
): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

/** The save dialog (confirms an overwrite, appends the first filter's extension), or null. */
export function saveDialog(options: Readonly<SaveDialogOptions>): Promise<string | null> {
  return invoke("plugin:dialog|save", { options });
}

// ---- fs: files the user picked ---------------------------------------------------------------

export function fsExists(path: string): Promise<boolean> {
  return invoke("plugin:fs|exists", { path });
}
export function fsReadTextFile(path: string): Promise<string> {
  return invoke("plugin:fs|read_text_file", { path });
}
/** Creates or atomically replaces the file. */
export function fsWriteTextFile(path: string, text: string): Promise<void> {
  return invoke("plugin:fs|write_text_file", { path, text });
}
/**
 * Replaces the file only while it still holds `expected` (null: while there is none); false when
 * it had changed and nothing was written. Writers on this machine take turns.
 */
export function fsReplaceTextFile(
  path: string,
  text: string,
  expected: string | null,
): Promise<boolean> {
  return invoke("plugin:fs|write_text_file", { path, text, expected });
}

// ---- opener -----------------------------------------------------------------------------------

/** Opens a mailto:, tel:, http:// or https:// URL with the system's handler. */
export function openerOpenUrl(url: string): Promise<void> {
  return invoke("plugin:opener|open_url", { url });
}
export function openerReveal(path: string): Promise<void> {
  return invoke("plugin:opener|reveal_item_in_dir", { path });
}

// ---- http: outbound requests under the allow-list --------------------------------------------

export interface HttpInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  /** Connect time-out in milliseconds. */
  connectTimeout?: number;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  text: string;
}

/**
 * One request through the host: fetch (prepare, allow-list checked), fetch_send (send, read
 * the head), fetch_read_body (the whole body as text). Rejects on transport failures and
 * refusals.
 */
export async function httpFetch(url: string, init: HttpInit = {}): Promise<HttpResponse> {
  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: {
      method: init.method ?? "GET",
      url,
      headers: Object.entries(init.headers ?? {}),
      data: init.body ?? null,
      connectTimeout: init.connectTimeout ?? null,
    },
  });
  let head: {
    status: number;
    statusText: string;
    url: string;
    headers: [string, string][];
    rid: number;
  };
  try {
    head = await invoke("plugin:http|fetch_send", { rid });
  } catch (error) {
    invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
    throw error;
  }
  const bodyless = [101, 103, 204, 205, 304].includes(head.status);
  let text = "";
  if (bodyless) {
    invoke("plugin:http|fetch_cancel_body", { rid: head.rid }).catch(() => {});
  } else {
    text = await invoke<string>("plugin:http|fetch_read_body", { rid: head.rid });
  }
  return {
    status: head.status,
    statusText: head.statusText,
    url: head.url,
    headers: head.headers,
    text,
  };
}

// ---- updater -----------------------------------------------------------------------------------

export interface UpdateInfo {
  rid: number;
  version: string;
  currentVersion: string;
  notes?: string;
  date?: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** Asks the update site for a newer version; null when there is none. */
export function updaterCheck(timeoutMs: number): Promise<UpdateInfo | null> {
  return invoke("plugin:updater|check", { timeout: timeoutMs });
}

/** Downloads (progress on its own channel), verifies the signature and installs. */
export async function updaterDownloadAndInstall(
  rid: number,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const channel = `updater://progress/${rid}`;
  const unlisten = await listen<DownloadEvent>(channel, (e: HostEvent<DownloadEvent>) =>
    onEvent(e.payload),
  );
  try {
    await invoke("plugin:updater|download_and_install", { rid, channel });
  } finally {
    unlisten();
  }
}

// ---- process, app, window ------------------------------------------------------------------

export function processRestart(): Promise<never> {
  return invoke("plugin:process|restart");
}
export function appVersion(): Promise<string> {
  return invoke("plugin:app|version");
}
export function appName(): Promise<string> {
  return invoke("plugin:app|name");
}
/** Destroys this page's window. */
export function windowDestroy(): Promise<void> {
  return invoke("plugin:window|destroy");
}
/** Sets the window frame's theme; null follows the system. */
export function windowSetTheme(theme: "light" | "dark" | null): Promise<void> {
  return invoke("plugin:window|set_theme", { theme });
}

/**
 * Subscribes to the host's request to end the application (the tray's Quit, or the system
 * asking the process to end). The host exits once the handler's promise has settled, or after
 * a bounded wait.
 */
export function onQuitRequested(handler: () => Promise<unknown>): Promise<() => void> {
  return listen("kavrin://quit-requested", () => handler());
}

export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

/**
 * Subscribes to this window's close requests. The host vetoes the native close and sends
 * "kavrin://close-requested" to this page; the handler is awaited and the window is destroyed
 * afterwards unless the handler prevented it.
 */
export function onCloseRequested(
  handler: (event: CloseRequestedEvent) => void | Promise<void>,
): Promise<() => void> {
  return listen("kavrin://close-requested", async () => {
    let prevented = false;
    const event: CloseRequestedEvent = {
      preventDefault: () => {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    try {
      await handler(event);
    } catch (error) {
      console.error("close handler failed", error);
    }
    if (!prevented) await windowDestroy();
  });
}
