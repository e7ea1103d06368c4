// The page's only door to the native side. Everything else in the page calls
// native functions and listens to events through this module and knows
// nothing of the transport behind it.
//
// Transport: a WebSocket to the editor's loopback server, on the address the
// page itself was loaded from. The start URL carries the connection's secret
// ("token"); the user-interface settings come with the state snapshot.
//
// Wire format (JSON text messages):
//   page -> native  {"call": name, "id": n, "args": [...]}
//   native -> page  {"id": n, "result": value} or {"id": n, "error": text}
//   native -> page  {"event": name, "payload": value}

export type NativeFunction = (...args: unknown[]) => Promise<unknown>;
export type EventListener = (payload: unknown) => void;
export type ConnectionListener = (open: boolean) => void;

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (reason: Error) => void;
}

const reconnectDelayMs = 1000;
const startParams = new URLSearchParams(window.location.search);

let socket: WebSocket | null = null;
let open = false;
let nextCallId = 1;
const outbox: string[] = [];
const pending = new Map<number, PendingCall>();
const listeners = new Map<string, Set<EventListener>>();
const connectionListeners = new Set<ConnectionListener>();

function tellConnection(isOpen: boolean): void {
  for (const listener of connectionListeners) {
    try {
      listener(isOpen);
    } catch (error) {
      console.error(error);
    }
  }
}

function bridgeUrl(): string {
  const token = startParams.get('token') ?? '';
  return `ws://${window.location.host}/bridge?token=${encodeURIComponent(token)}`;
}

function connect(): void {
  if (socket !== null) return;

  const ws = new WebSocket(bridgeUrl());
  socket = ws;

  ws.onopen = () => {
    open = true;
    for (const text of outbox.splice(0)) ws.send(text);
    tellConnection(true);
  };
  ws.onmessage = (message) => {
    if (typeof message.data === 'string') receive(message.data);
  };
  ws.onclose = () => {
    const wasOpen = open;
    socket = null;
    open = false;
    outbox.length = 0;
    const lost = new Error('The connection to Tavro was lost');
    for (const call of pending.values()) call.reject(lost);
    pending.clear();
    if (wasOpen) tellConnection(false);
    window.setTimeout(connect, reconnectDelayMs);
  };
}

function send(text: string): void {
  connect();
  if (open && socket !== null) socket.send(text);
  else outbox.push(text);
}

function receive(text: string): void {
  let message: unknown;
  try {
    message = JSON.parse(text);
  } catch {
    return;
  }
  if (typeof message !== 'object' || message === null) return;
  const fields = message as Record<string, unknown>;

  if (typeof fields.id === 'number') {
    const call = pending.get(fields.id);
    if (call === undefined) return;
    pending.delete(fields.id);
    if (typeof fields.error === 'string') call.reject(new Error(fields.error));
    else call.resolve(fields.result ?? undefined);
    return;
  }

  if (typeof fields.event === 'string') {
    for (const listener of listeners.get(fields.event) ?? []) {
      try {
        listener(fields.payload);
      } catch (error) {
        console.error(error);
      }
    }
  }
}

/** A native function by name; calling it returns a promise of its result. */
export function getNativeFunction(name: string): NativeFunction {
  return (...args: unknown[]) =>
    new Promise((resolve, reject) => {
      const id = nextCallId++;
      pending.set(id, { resolve, reject });
      send(JSON.stringify({ call: name, id, args }));
    });
}

/** Listens to a native event by name; returns a function that stops listening. */
export function addEventListener(name: string, listener: EventListener): () => void {
  connect();
  let set = listeners.get(name);
  if (set === undefined) {
    set = new Set();
    listeners.set(name, set);
  }
  set.add(listener);
  return () => {
    set?.delete(listener);
  };
}

/**
 * Follows the connection to the native side: called with true each time it
 * opens and with false when an open connection is lost (it then reconnects).
 * Connects at once; returns a function that stops listening.
 */
export function onConnection(listener: ConnectionListener): () => void {
  connectionListeners.add(listener);
  connect();
  if (open) listener(true);
  return () => {
    connectionListeners.delete(listener);
  };
}

/**
 * The user-interface settings: the snapshot's "ui" object ("getState"), read
 * over the bridge because the page's own settings can be any size. Empty when
 * the native side gives none.
 */
export async function uiSettings(): Promise<Readonly<Record<string, unknown>>> {
  const snapshot: unknown = await getNativeFunction('getState')();
  const ui = typeof snapshot === 'object' && snapshot !== null ? (snapshot as Record<string, unknown>).ui : undefined;
  if (typeof ui === 'object' && ui !== null && !Array.isArray(ui)) return ui as Record<string, unknown>;
  return {};
}
