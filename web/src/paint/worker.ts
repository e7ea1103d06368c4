// The paint worker: draws the operations the page records on the canvases
// it was handed, and answers the tests' requests for a canvas's pixels.

import { type OpValue, Replayer } from './ops';

const scope = self as unknown as {
  onmessage: ((e: MessageEvent) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

const replayer = new Replayer((width, height) => new OffscreenCanvas(width, height));

scope.onmessage = (e: MessageEvent) => {
  const data = e.data as OpValue[] | { read: number; request: number };
  if (Array.isArray(data)) {
    replayer.replay(data);
    return;
  }
  const canvas = replayer.canvas(data.read) as OffscreenCanvas | undefined;
  const ctx = canvas && canvas.width > 0 && canvas.height > 0 ? canvas.getContext('2d') : null;
  if (!canvas || !ctx) {
    scope.postMessage({ request: data.request, width: 0, height: 0, data: null });
    return;
  }
  const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
  scope.postMessage({ request: data.request, width: image.width, height: image.height, data: image.data }, [image.data.buffer]);
};

// Tells the page whether the worker can draw: only then does it hand canvases over.
let canDraw: boolean;
try {
  canDraw = new OffscreenCanvas(1, 1).getContext('2d') !== null;
} catch {
  // A browser without 2D offscreen canvases: the page draws them itself.
  canDraw = false;
}
scope.postMessage({ ready: canDraw });
