// The page's two layouts and its design-pixel scale. Wide: the 1152 x 720
// design when the viewport is at least 960 x 600; compact: a design of half
// that (the editor at its smallest zoom) otherwise. One design pixel is `px`
// CSS pixels.

import { designSize, zoomRange } from './limits';

const compactSize = { width: designSize.width * zoomRange.min, height: designSize.height * zoomRange.min };

export type LayoutName = 'wide' | 'compact';

export interface Scale {
  layout: LayoutName;
  px: number;
}

export function scaleFor(width: number, height: number): Scale {
  if (width >= 960 && height >= 600) return { layout: 'wide', px: Math.min(width / designSize.width, height / designSize.height) };
  return { layout: 'compact', px: Math.max(0.25, Math.min(width / compactSize.width, height / compactSize.height)) };
}

/** The next zoom step up or down from `zoom` (in the zoom range, in steps of 0.125), or 1. */
export function zoomStep(zoom: number, direction: 1 | -1 | 0): number {
  if (direction === 0) return 1;
  const steps = Math.round(zoom * 8) + direction;
  return Math.min(zoomRange.max, Math.max(zoomRange.min, steps / 8));
}
