import './style.css';
import { interfaceVariants, onTick, tavro, type InterfaceVariant } from './api';
import { onConnection } from './bridge';

// The first frame of the panel: Tavro's dark frame with the product name and
// a status line that follows the connection and the transport.

const status = document.getElementById('status') as HTMLElement;

function variantOf(value: unknown): InterfaceVariant {
  return interfaceVariants.find((variant) => variant === value) ?? 'lumen';
}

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

  // The snapshot gives the settings and the tempo.
  tavro
    .getState()
    .then((snapshot) => {
      const variant = variantOf(snapshot?.ui?.iface);
      document.body.dataset.iface = variant;
      showTempo(snapshot?.seq?.bpm, snapshot?.seq?.playing === true);

      // One diagnostic line per page load, on standard error of the program.
      if (!noted) {
        noted = true;
        const ms = Math.round(performance.now());
        tavro.panelNote(`page up after ${ms} ms (${variant}, ${window.innerWidth}x${window.innerHeight})`).catch(() => {});
      }
    })
    .catch(() => {});
});

onTick((tick) => showTempo(tick.bpm, tick.playing === true));
