// A slider face's value, --v (0 to 1), as the style sheets read it: `var(--v)`
// on the face and on its fill. It is registered as a number that is not
// inherited and written on those two elements only. In WebKitGTK every change
// of an inherited custom property keeps about 17 KiB of the web process's
// memory for good, and faces change all evening. Handing a non-inherited value
// down from the control with `--v: inherit` does not work there: the children
// keep the value they first had.

export function registerFaceValue(): void {
  if (typeof CSS === 'undefined' || typeof CSS.registerProperty !== 'function') return;
  try {
    CSS.registerProperty({ name: '--v', syntax: '<number>', inherits: false, initialValue: '0' });
  } catch {
    // Registered already (the page's script evaluated twice): the first registration holds.
  }
}

/** Shows a value (text, "0.2500") on a face and its fill. */
export function writeFaceValue(face: HTMLElement, value: string): void {
  face.style.setProperty('--v', value);
  face.querySelector<HTMLElement>(':scope > .ctl-fill')?.style.setProperty('--v', value);
}

/** The value a face's style shows. */
export function readFaceValue(face: HTMLElement): number {
  return Number(getComputedStyle(face).getPropertyValue('--v'));
}
