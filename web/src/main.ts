import './style.css';
import { addEventListener, getNativeFunction, uiSettings } from './bridge';

// The first frame of the panel: the product name and a status line that
// follows the transport through the "tick" event.

const interfaceVariants = ['keypad', 'glyph', 'lumen', 'blocks'];
const status = document.getElementById('status') as HTMLElement;

const iface = uiSettings().iface;
document.body.dataset.iface =
  typeof iface === 'string' && interfaceVariants.includes(iface) ? iface : 'lumen';

function showTempo(bpm: unknown, playing: boolean): void {
  if (typeof bpm !== 'number' || !Number.isFinite(bpm)) return;
  status.textContent = `${Math.round(bpm * 10) / 10} BPM${playing ? ' · playing' : ''}`;
}

const getState = getNativeFunction('getState');
getState()
  .then((snapshot) => {
    const seq = (snapshot as { seq?: { bpm?: unknown } } | undefined)?.seq;
    showTempo(seq?.bpm, false);
  })
  .catch(() => {
    status.textContent = 'Not connected';
  });

addEventListener('tick', (payload) => {
  const tick = payload as { bpm?: unknown; playing?: unknown } | undefined;
  showTempo(tick?.bpm, tick?.playing === true);
});
