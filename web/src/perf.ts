// The page's own performance figures: the p99 time of the status-event
// handler and of a frame, frames and events counted, long frames, and (on
// request) DOM mutation records, and the round trips of native calls since
// the page loaded (median and p99). Headless Chromium reads the first as
// window.__tavroPerf; the program's web view, which has no debugging
// protocol, gets them through "panelNote" every 10 s when "perfLog" is set
// in the user-interface settings.

import type { DurationLog, Frame } from './store/frame';
import type { Store } from './store/store';
import { callTimes } from './bridge';
import { paintPlace } from './paint/link';

interface PerfCounters {
  handlerP99: number;
  renderP99: number;
  frames: number;
  ticks: number;
  longFrames: number;
  mutations: number;
  /** Starts counting long frames and mutations afresh. */
  reset(): void;
}

declare global {
  interface Window {
    __tavroPerf?: PerfCounters;
  }
}

export function exposePerf(store: Store, frame: Frame, handler: DurationLog): PerfCounters {
  let longFrames = 0;
  let mutations = 0;
  let frameBase = 0;
  let tickBase = 0;
  const types = PerformanceObserver.supportedEntryTypes ?? [];
  const type = types.includes('long-animation-frame') ? 'long-animation-frame' : types.includes('longtask') ? 'longtask' : null;
  if (type !== null) {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.duration > 50) longFrames++;
    }).observe({ type, buffered: false });
  }
  let observer: MutationObserver | null = null;
  const counters: PerfCounters = {
    get handlerP99() {
      return handler.quantile(0.99);
    },
    get renderP99() {
      return frame.renderTimes.quantile(0.99);
    },
    get frames() {
      return frame.frames - frameBase;
    },
    get ticks() {
      return store.ticksRendered - tickBase;
    },
    get longFrames() {
      return longFrames;
    },
    get mutations() {
      return mutations;
    },
    reset() {
      longFrames = 0;
      mutations = 0;
      frameBase = frame.frames;
      tickBase = store.ticksRendered;
      handler.reset();
      frame.renderTimes.reset();
      if (observer === null) {
        observer = new MutationObserver((records) => (mutations += records.length));
        observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
      }
    },
  };
  window.__tavroPerf = counters;
  return counters;
}

export function startPerfLog(store: Store, frame: Frame, handler: DurationLog, note: (text: string) => void): void {
  let lastFrames = frame.frames;
  let lastTicks = store.ticksRendered;
  window.setInterval(() => {
    const frames = frame.frames - lastFrames;
    const ticks = store.ticksRendered - lastTicks;
    lastFrames = frame.frames;
    lastTicks = store.ticksRendered;
    note(
      `perf ${store.variant}: ${ticks} ticks, ${frames} frames in 10 s; handler p99 ${handler.quantile(0.99).toFixed(3)} ms, frame p99 ${frame.renderTimes.quantile(0.99).toFixed(3)} ms; ` +
        `${callTimes.count} calls since load, round trip median ${callTimes.quantile(0.5).toFixed(1)} ms, p99 ${callTimes.quantile(0.99).toFixed(1)} ms; canvases drawn by the ${paintPlace()}`,
    );
  }, 10000);
}
