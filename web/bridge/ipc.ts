/**
 * The page's low-level channel to the host. Commands and plugin operations travel as the
 * JSON text of {cmd, args} through the script-message handler "kavrin" and come back as the
 * JSON text of {ok} or {err};
 * events arrive through window.__kavrinEvent(channel, payload), which the host calls (and may
 * await: it settles once every listener's returned promise has).
 * Everything else on the page reaches the host through this module.
 */

interface HostReply {
  ok?: unknown;
  err?: unknown;
}

interface MessageHandler {
  postMessage(message: unknown): Promise<HostReply | string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __kavrinEvent?: (channel: string, payload: unknown) => Promise<void>;
  }
}

/** A raw byte body instead of an argument object. */
export type Args = Record<string, unknown> | Uint8Array;

function handler(): MessageHandler {
  const h = typeof window !== "undefined" ? window.webkit?.messageHandlers?.kavrin : undefined;
  if (!h) throw new Error("host channel unavailable");
  return h;
}

function encodeBytes(bytes: Uint8Array): { $bytes: string } {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return { $bytes: btoa(binary) };
}

/**
 * The value with every lone UTF-16 surrogate in its strings replaced by U+FFFD, copying only
 * what changes: such a string has no UTF-8 form and must not make a call or a save fail.
 */
export function wellFormed<T>(value: T): T {
  if (typeof value === "string") {
    // The engine's own scan: a regular expression for lone surrogates needs a lookbehind,
    // which WebKit runs in its slow interpreter (two seconds over a text of 50 MB).
    return (value.isWellFormed() ? value : value.toWellFormed()) as T;
  }
  if (Array.isArray(value)) {
    let copy: unknown[] | null = null;
    value.forEach((item, index) => {
      const fixed = wellFormed(item);
      if (fixed !== item) (copy ??= [...value])[index] = fixed;
    });
    return (copy ?? value) as T;
  }
  if (
    value !== null &&
    typeof value === "object" &&
    Object.getPrototypeOf(value) === Object.prototype
  ) {
    const record = value as Record<string, unknown>;
    let copy: Record<string, unknown> | null = null;
    for (const [key, item] of Object.entries(record)) {
      const fixed = wellFormed(item);
      if (fixed !== item) (copy ??= { ...record })[key] = fixed;
    }
    return (copy ?? value) as T;
  }
  return value;
}

/**
 * Calls a host command ("ai_models") or plugin operation ("plugin:store|load"). Resolves with
 * the reply; rejects with the host's error value unchanged (a string or a {kind, message}
 * object). Strings are sent well-formed, so a lone surrogate never fails a call.
 */
export async function invoke<T = unknown>(cmd: string, args: Args = {}): Promise<T> {
  const message = { cmd, args: args instanceof Uint8Array ? encodeBytes(args) : wellFormed(args) };
  // As JSON text both ways: objects passed as they are lose their key order on the way to
  // the host's process and back, and store files keep the order they are given.
  const text = await handler().postMessage(JSON.stringify(message));
  const reply = (typeof text === "string" ? JSON.parse(text) : text) as HostReply | null;
  if (reply && typeof reply === "object" && "err" in reply) throw reply.err;
  return (reply?.ok ?? null) as T;
}

/** An event as a listener receives it. */
export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}
export type EventHandler<T = unknown> = (event: HostEvent<T>) => void | Promise<unknown>;

const listeners = new Map<string, Map<number, EventHandler>>();
let nextHandlerId = 1;

function deliver(channel: string, payload: unknown): Promise<void> {
  const handlers = listeners.get(channel);
  if (!handlers) return Promise.resolve();
  const pending: Promise<unknown>[] = [];
  for (const handle of [...handlers.values()]) {
    try {
      const result = handle({ event: channel, payload });
      if (result instanceof Promise) {
        pending.push(
          result.catch((error) => console.error(`listener of ${channel} failed`, error)),
        );
      }
    } catch (error) {
      console.error(`listener of ${channel} failed`, error);
    }
  }
  return Promise.all(pending).then(() => undefined);
}

if (typeof window !== "undefined") window.__kavrinEvent = deliver;

/**
 * Subscribes to a host event channel from any source. Resolves, once the host has registered
 * the listener, with the function that ends the subscription.
 */
export async function listen<T = unknown>(
  channel: string,
  handle: EventHandler<T>,
): Promise<() => void> {
  const id = nextHandlerId++;
  let handlers = listeners.get(channel);
  if (!handlers) listeners.set(channel, (handlers = new Map()));
  // Registered locally first, so an event sent right after the host's registration is kept.
  handlers.set(id, handle as EventHandler);
  const remove = () => {
    const current = listeners.get(channel);
    current?.delete(id);
    if (current && current.size === 0) listeners.delete(channel);
  };
  try {
    await invoke("plugin:event|listen", { event: channel, handler: id });
  } catch (error) {
    remove();
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    remove();
    invoke("plugin:event|unlisten", { event: channel, handler: id }).catch(() => {
      // The page's side is already gone; the host drops the listener with the page.
    });
  };
}

/** Sends an event to the listeners of every window. */
export function emit(channel: string, payload?: unknown): Promise<void> {
  return invoke("plugin:event|emit", { event: channel, payload: payload ?? null });
}

/** Test hook: lets unit tests deliver an event as the host would. */
export const __deliverForTests = deliver;
