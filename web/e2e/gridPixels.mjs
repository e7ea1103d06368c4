// What the grid's canvases show, read from their pixels: for each lane, the step
// its playhead stands on (null: none on the page), how many pixels are drawn
// over its cells outside that step (what a redraw left behind), and whether
// its hit light is lit.

/**
 * Runs in the page; given a lane, says only whether that lane's light is lit.
 * The pixels come from wherever the canvases are drawn (the paint worker or
 * the page), through the page's test hook.
 */
export async function readGridPixels(onlyLitOf) {
  const pixelsOf = async (canvas) => (await window.__tavroPaint.pixels(canvas)) ?? { width: 0, height: 0, data: new Uint8ClampedArray(0) };
  const canvas = document.querySelector('.grid-lights');
  const frame = canvas.getBoundingClientRect();
  const image = await pixelsOf(canvas);
  const sx = image.width / frame.width;
  const sy = image.height / frame.height;
  const alphaAt = (px, row) => image.data[(row * image.width + px) * 4 + 3];
  const alpha = (x, y) => alphaAt(Math.floor(x * sx), Math.floor(y * sy));
  const lanes = [...document.querySelectorAll('.grid > .lane')].map((lane) => {
    const cellsEl = lane.querySelector('.cells');
    const r = cellsEl.getBoundingClientRect();
    const cols = Number(cellsEl.dataset.cols) || 16;
    const cells = { left: r.left - frame.left, right: r.right - frame.left, top: r.top - frame.top, bottom: r.bottom - frame.top };
    const led = lane.querySelector('.led').getBoundingClientRect();
    return { cells, width: (cells.right - cells.left) / cols, led };
  });
  // The lights have a canvas of their own, over the same corner of the grid.
  const glows = document.querySelector('.grid-glows');
  const glowImage = await pixelsOf(glows);
  const glowFrame = glows.getBoundingClientRect();
  const litAt = (led) => {
    const x = Math.floor((led.left + led.width / 2 - glowFrame.left) * (glowImage.width / glowFrame.width));
    const y = Math.floor((led.top + led.height / 2 - glowFrame.top) * (glowImage.height / glowFrame.height));
    return glowImage.data[(y * glowImage.width + x) * 4 + 3] > 8;
  };
  if (typeof onlyLitOf === 'number') return litAt(lanes[onlyLitOf].led);
  const shown = lanes.map(({ cells, width, led }) => {
    const y = (cells.top + cells.bottom) / 2;
    let step = null;
    for (let x = cells.left; x < cells.right; x += 1 / sx) {
      if (alpha(x, y) > 8) {
        step = Math.round((x - cells.left) / width);
        break;
      }
    }
    // The device pixels of the step's column, with a pixel of slack each side.
    const column =
      step === null ? null : [Math.floor((cells.left + step * width) * sx) - 1, Math.ceil((cells.left + (step + 1) * width) * sx) + 1];
    const lit = litAt(led);
    return { step, column, stray: 0, lit };
  });
  const inColumn = (lane, px) => lane !== undefined && lane.column !== null && px >= lane.column[0] && px <= lane.column[1];
  lanes.forEach(({ cells }, i) => {
    // Every pixel row the lane touches; a row it shares with a neighbour may show the neighbour's playhead.
    const firstRow = Math.floor(cells.top * sy);
    const endRow = Math.ceil(cells.bottom * sy);
    for (let row = firstRow; row < endRow; ++row) {
      const shared = row < cells.top * sy ? shown[i - 1] : row + 1 > cells.bottom * sy ? shown[i + 1] : undefined;
      for (let px = Math.ceil(cells.left * sx); px < Math.floor(cells.right * sx); ++px) {
        if (alphaAt(px, row) > 8 && !inColumn(shown[i], px) && !inColumn(shared, px)) ++shown[i].stray;
      }
    }
  });
  return shown.map(({ step, stray, lit }) => ({ step, stray, lit }));
}
