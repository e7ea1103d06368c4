import './styles/base.css';
import './styles/layout.css';
import './styles/bank.css';
import './variants/lumen/lumen.css';
import './variants/keypad/keypad.css';
import './variants/glyph/glyph.css';
import './variants/blocks/blocks.css';
import { onSamples, onTick, tavro, type TickPayload } from './api';
import { sampleProblems } from './model/samples';
import { onConnection } from './bridge';
import { Actions } from './store/actions';
import { DurationLog, Frame } from './store/frame';
import { Store } from './store/store';
import { App } from './views/app';
import { startPerfLog, exposePerf } from './perf';
import { installPaintHook, onPaintError, startPaintWorker } from './paint/link';

// Tavro's page: one store fed by the snapshot and the status event, one
// frame loop, and the views built once.

// Diagnostic lines go to the program's standard error (the web view has no
// console there). When even that call fails, the connection is gone and
// there is nowhere left to write them: they are dropped.
function note(text: string): void {
  tavro.panelNote(text).catch(() => {
    // See above: no way left to report.
  });
}

// Script errors are such lines; a few are enough to see what went wrong.
let errorsReported = 0;
function reportError(text: string): void {
  if (errorsReported++ < 5) note(`page error: ${text}`.slice(0, 500));
}
window.addEventListener('error', (event) => reportError(`${event.message} (${event.filename}:${event.lineno})`));
window.addEventListener('unhandledrejection', (event) => reportError(String(event.reason)));
onPaintError((text) => reportError(`paint worker: ${text}`));
startPaintWorker();
installPaintHook();

const store = new Store();
document.body.dataset.iface = store.variant;

const frame = new Frame({
  before: (now) => {
    store.applyPending(now);
    actions.sends.flush();
  },
  takeDirty: () => store.takeDirty(),
});
frame.onError = (error) => reportError(error instanceof Error ? `${error.message} ${error.stack ?? ''}` : String(error));
const actions = new Actions(store, frame, tavro);
const app = new App(store, actions, frame);
document.body.replaceChildren(app.root);
store.dirty.all = true;
frame.request();

const handlerTimes = new DurationLog();
onTick((tick: TickPayload) => {
  const t0 = performance.now();
  store.receiveTick(tick);
  frame.request();
  handlerTimes.add(performance.now() - t0);
});

// A file dropped on the page went to the drop target: show that instrument.
onSamples((list) => {
  const lane = actions.samples.lastDropTarget;
  actions.samples.answer(list);
  if (lane >= 0 && list.msg.startsWith('Loaded')) actions.view.set({ lane, tab: 'instrument' });
});

exposePerf(store, frame, handlerTimes);

let first = true;
onConnection((open) => {
  store.connected = open;
  store.dirty.messages = true;
  frame.request();
  if (!open) return;
  const restoreView = first;
  const noteOnce = (stateRead: boolean) => {
    if (!first) return;
    first = false;
    const ms = Math.round(performance.now());
    const size = `${window.innerWidth}x${window.innerHeight}`;
    note(`page up after ${ms} ms (${store.variant}, ${size})${stateRead ? '' : ', without a state'}`);
    if (store.ui.perfLog === true) startPerfLog(store, frame, handlerTimes, note);
  };
  actions.state
    .reload(restoreView)
    .then(() => {
      // Samples the saved state names but cannot play, once at the start.
      if (first) store.showMessage(sampleProblems(store.samples.samples).join('; '), performance.now());
      noteOnce(true);
    })
    .catch(() => {
      store.showMessage("Can't read Tavro's state", performance.now());
      frame.request();
      noteOnce(false);
    });
});
