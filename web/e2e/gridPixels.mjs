// What the grid's canvas shows, read from its pixels: for each lane, the step
// its playhead stands on (null: none on the page) and whether its hit light
// is lit. The playheads and lights are drawn, not elements, so the tests look
// at the drawing itself.

/** Runs in the page; given a lane, says only whether that lane's light is lit. */
export function readGridPixels(onlyLitOf) {
  const canvas = document.querySelector('.grid-lights');
  const frame = canvas.getBoundingClientRect();
  const sx = canvas.width / frame.width;
  const sy = canvas.height / frame.height;
  const ctx = canvas.getContext('2d');
  const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
  const alpha = (x, y) => image.data[(Math.floor(y * sy) * canvas.width + Math.floor(x * sx)) * 4 + 3];
  const shown = [...document.querySelectorAll('.grid > .lane')].map((lane) => {
    const cells = lane.querySelector('.cells').getBoundingClientRect();
    const cols = Number(getComputedStyle(lane.querySelector('.cells')).getPropertyValue('--cols')) || 16;
    const width = cells.width / cols;
    const y = cells.top + cells.height / 2 - frame.top;
    let step = null;
    for (let x = cells.left - frame.left; x < cells.right - frame.left; x += 1 / sx) {
      if (alpha(x, y) > 8) {
        step = Math.round((x - (cells.left - frame.left)) / width);
        break;
      }
    }
    const led = lane.querySelector('.led').getBoundingClientRect();
    const lit = alpha(led.left + led.width / 2 - frame.left, led.top + led.height / 2 - frame.top) > 8;
    return { step, lit };
  });
  return typeof onlyLitOf === 'number' ? shown[onlyLitOf].lit : shown;
}
