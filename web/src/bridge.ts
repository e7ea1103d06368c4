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
  sent: number; // when it was sent; -1 when its round trip is not counted
}

/** Round trips of native calls since the page loaded: count and quantiles. */
export interface CallTimes {
  count: number;
  /** The q-quantile (0..1) in milliseconds (to 0.1 ms below 100 ms, to 10 ms up to 10 s); 0 before any call. */
  quantile(q: number): number;
}

// Round trips counted in 0.1 ms buckets below 100 ms and 10 ms buckets up to
// 10 s, the rest in the last one: fixed memory however long the page runs.
const fineBuckets = 1000;
const roundTripBuckets = new Uint32Array(fineBuckets + 991);
let roundTrips = 0;

function bucketOf(ms: number): number {
  if (ms < 100) return Math.max(0, Math.round(ms * 10));
  return Math.min(roundTripBuckets.length - 1, fineBuckets + Math.floor((ms - 100) / 10));
}

function bucketMs(bucket: number): number {
  return bucket < fineBuckets ? bucket / 10 : 100 + (bucket - fineBuckets) * 10;
}

function countRoundTrip(ms: number): void {
  roundTripBuckets[bucketOf(ms)]++;
  roundTrips++;
}

export const callTimes: CallTimes = {
  get count() {
    return roundTrips;
  },
  quantile(q: number): number {
    if (roundTrips === 0) return 0;
    const rank = Math.min(roundTrips - 1, Math.floor(q * roundTrips));
    let seen = 0;
    for (let bucket = 0; bucket < roundTripBuckets.length; ++bucket) {
      seen += roundTripBuckets[bucket];
      if (seen > rank) return bucketMs(bucket);
    }
    return bucketMs(roundTripBuckets.length - 1);
  },
};

const reconnectDelayMs = 1000;
const startParams = new URLSearchParams(window.location.search);

let socket: WebSocket | null = null;
let open = false;
let nextCallId = 1;
const outbox: string[] = [];
const pending = new Map<number, PendingCall>();
const listeners = new Map<string, Set<EventListener>>();
const connectionListeners = new Set<ConnectionListener>();

/**
 * A listener that failed: the error goes where the page's script errors go
 * (the window's "error" event, which the page reports), and the other
 * listeners still run.
 */
function listenerFailed(error: unknown): void {
  if (typeof reportError === 'function') reportError(error);
  else console.error(error);
}

function tellConnection(isOpen: boolean): void {
  for (const listener of connectionListeners) {
    try {
      listener(isOpen);
    } catch (error) {
      listenerFailed(error);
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
    // Not a message of this protocol: no call waits for it.
    return;
  }
  if (typeof message !== 'object' || message === null) return;
  const fields = message as Record<string, unknown>;

  if (typeof fields.id === 'number') {
    const call = pending.get(fields.id);
    if (call === undefined) return;
    pending.delete(fields.id);
    if (call.sent >= 0) countRoundTrip(performance.now() - call.sent);
    if (typeof fields.error === 'string') call.reject(new Error(fields.error));
    else call.resolve(fields.result ?? undefined);
    return;
  }

  if (typeof fields.event === 'string') {
    for (const listener of listeners.get(fields.event) ?? []) {
      try {
        listener(fields.payload);
      } catch (error) {
        listenerFailed(error);
      }
    }
  }
}

/**
 * A native function by name; calling it returns a promise of its result.
 * `timed`: whether its round trips count in `callTimes` (not for calls that
 * wait for the user, such as a file dialog).
 */
export function getNativeFunction(name: string, timed = true): NativeFunction {
  return (...args: unknown[]) =>
    new Promise((resolve, reject) => {
      const id = nextCallId++;
      pending.set(id, { resolve, reject, sent: timed ? performance.now() : -1 });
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
