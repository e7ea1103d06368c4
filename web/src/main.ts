import './style.css';
import { addEventListener, getNativeFunction, onConnection, uiSettings } from './bridge';

// The first frame of the panel: Tavro's dark frame with the product name and
// a status line that follows the connection and the transport.

const interfaceVariants = ['keypad', 'glyph', 'lumen', 'blocks'];
const status = document.getElementById('status') as HTMLElement;

const iface = uiSettings().iface;
const variant = typeof iface === 'string' && interfaceVariants.includes(iface) ? iface : 'lumen';
document.body.dataset.iface = variant;

const panelNote = getNativeFunction('panelNote');
const getState = getNativeFunction('getState');

function showTempo(bpm: unknown, playing: boolean): void {
  if (typeof bpm !== 'number' || !Number.isFinite(bpm)) return;
  status.textContent = `${Math.round(bpm * 10) / 10} BPM${playing ? ' · playing' : ''}`;
}

let noted = false;

onConnection((open) => {
  if (!open) {
    status.textContent = 'Not connected';
    return;
  }
  status.textContent = 'Ready';

  // One diagnostic line per page load, on standard error of the program.
  if (!noted) {
    noted = true;
    const ms = Math.round(performance.now());
    panelNote(`page up after ${ms} ms (${variant}, ${window.innerWidth}x${window.innerHeight})`).catch(() => {});
  }

  // The snapshot gives the tempo; a program without it leaves "Ready".
  getState()
    .then((snapshot) => {
      const seq = (snapshot as { seq?: { bpm?: unknown } } | undefined)?.seq;
      showTempo(seq?.bpm, false);
    })
    .catch(() => {});
});

addEventListener('tick', (payload) => {
  const tick = payload as { bpm?: unknown; playing?: unknown } | undefined;
  showTempo(tick?.bpm, tick?.playing === true);
});
