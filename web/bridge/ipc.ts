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
 * The longest text that travels in one message. Carrying a string between the page's process
 * and the host's costs the host's main thread time per character; requests to the page's own
 * origin carry bytes as they are. So:
 *   page to host: a longer message's text is posted to MESSAGE_PATH + id in pieces of at most
 *                 BODY_LENGTH, the first one with "?" and the text's length, and the message
 *                 "=id:" then sends it (answered as one);
 *   host to page: a long reply comes as "~token", and the page fetches its text once from
 *                 REPLY_PATH + token.
 */
export const MESSAGE_LENGTH = 256 * 1024;
export const BODY_LENGTH = 1024 * 1024;
export const MESSAGE_PATH = "/.message/";
export const REPLY_PATH = "/.reply/";
let nextMessageId = 1;

async function postLong(h: MessageHandler, text: string): Promise<HostReply | string> {
  const id = nextMessageId++;
  for (let at = 0; at < text.length;) {
    let end = Math.min(at + BODY_LENGTH, text.length);
    // A surrogate pair stays in one piece.
    const unit = text.charCodeAt(end - 1);
    if (end < text.length && unit >= 0xd800 && unit <= 0xdbff) end -= 1;
    const path = MESSAGE_PATH + id + (at === 0 ? `?${text.length}` : "");
    const response = await fetch(path, { method: "POST", body: text.slice(at, end) });
    if (!response.ok) throw new Error("message lost");
    at = end;
  }
  return h.postMessage(`=${id}:`);
}

async function post(text: string): Promise<HostReply | string> {
  const h = handler();
  const answer =
    text.length <= MESSAGE_LENGTH ? await h.postMessage(text) : await postLong(h, text);
  if (typeof answer !== "string" || !answer.startsWith("~")) return answer;
  const response = await fetch(REPLY_PATH + answer.slice(1));
  if (!response.ok) throw new Error("reply lost");
  return response.text();
}

/**
 * Calls a host command ("ai_models") or plugin operation ("plugin:store|load"). Resolves with
 * the reply; rejects with the host's error value unchanged (a string or a {kind, message}
 * object). A lone surrogate never fails a call: JSON.stringify writes it as a \u escape, which
 * the host replaces, so no pass over the arguments is needed here.
 */
export async function invoke<T = unknown>(cmd: string, args: Args = {}): Promise<T> {
  const message = { cmd, args: args instanceof Uint8Array ? encodeBytes(args) : args };
  // As JSON text both ways: objects passed as they are lose their key order on the way to
  // the host's process and back, and store files keep the order they are given. The host
  // finds cmd and args in this order without reading the arguments.
  const text = await post(JSON.stringify(message));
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

const settled = Promise.resolve();

function deliver(channel: string, payload: unknown): Promise<void> {
  const handlers = listeners.get(channel);
  if (!handlers) return settled;
  // The listeners as they are now: one that subscribes or unsubscribes while this event is
  // delivered changes the next event's listeners. A stream has one listener.
  const now = handlers.size === 1 ? [handlers.values().next().value!] : [...handlers.values()];
  let pending: Promise<unknown>[] | null = null;
  for (const handle of now) {
    try {
      const result = handle({ event: channel, payload });
      if (result instanceof Promise) {
        (pending ??= []).push(
          result.catch((error) => console.error(`listener of ${channel} failed`, error)),
        );
      }
    } catch (error) {
      console.error(`listener of ${channel} failed`, error);
    }
  }
  return pending ? Promise.all(pending).then(() => undefined) : settled;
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
