// The one channel between the page and the native core.
//
// Page to core: a JSON text {id, cmd, args} posted to the web view's script
// message handler "bridge". Core to page: the core calls window.__bmReceive
// with one JSON text, either a reply to a call or an event.

import type { Invoke, Listen, Unlisten } from './commands';
import { errorText } from './toasts';

type EventHandler = (event: { event: string; payload: unknown }) => void;

type ReplyMessage =
  | { kind: 'reply'; id: number; ok: true; value?: unknown }
  | { kind: 'reply'; id: number; ok: false; error?: unknown };
type EventMessage = { kind: 'event'; event: string; payload?: unknown };

type Pending = { resolve: (value: unknown) => void; reject: (reason: string) => void };

interface MessageHandler {
  postMessage(text: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: MessageHandler } };
    __bmReceive?: (text: string) => void;
  }
}

let nextId = 1;
const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<EventHandler>>();

function deliver(text: string): void {
  let message: ReplyMessage | EventMessage;
  try {
    message = JSON.parse(text);
  } catch {
    return; // not ours: nothing sensible to do with it
  }
  if (!message || typeof message !== 'object') return;
  if (message.kind === 'reply') {
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value ?? null);
    else call.reject(errorText(message.error));
  } else if (message.kind === 'event' && typeof message.event === 'string') {
    const set = handlers.get(message.event);
    if (!set) return;
    // A handler may unlisten while we iterate: walk a copy.
    for (const handler of [...set]) {
      try {
        handler({ event: message.event, payload: message.payload ?? null });
      } catch (err) {
        console.error(`handler of ${message.event} failed`, err);
      }
    }
  }
}

if (typeof window !== 'undefined') {
  window.__bmReceive = deliver;
}

function call(cmd: string, args: object = {}): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const channel = typeof window !== 'undefined' ? window.webkit?.messageHandlers?.bridge : undefined;
    if (!channel) {
      reject('Канал связи с приложением недоступен');
      return;
    }
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      channel.postMessage(JSON.stringify({ id, cmd, args }));
    } catch (err) {
      pending.delete(id);
      reject(errorText(err));
    }
  });
}

/** Calls a core command; resolves with its value, rejects with its error text. */
export const invoke = call as Invoke;

function subscribe(event: string, handler: EventHandler): Promise<Unlisten> {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(handler);
  return Promise.resolve(() => {
    handlers.get(event)?.delete(handler);
  });
}

/** Subscribes to a core event; resolves with the function that ends the subscription. */
export const listen = subscribe as Listen;
