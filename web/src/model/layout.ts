// The page's two layouts and its design-pixel scale. Wide: a 1152 x 720
// design when the viewport is at least 960 x 600; compact: a 576 x 360
// design otherwise. One design pixel is `px` CSS pixels.

export type LayoutName = 'wide' | 'compact';

export interface Scale {
  layout: LayoutName;
  px: number;
}

export function scaleFor(width: number, height: number): Scale {
  if (width >= 960 && height >= 600) return { layout: 'wide', px: Math.min(width / 1152, height / 720) };
  return { layout: 'compact', px: Math.max(0.25, Math.min(width / 576, height / 360)) };
}

/** The next zoom step up or down from `zoom` (0.5..2 in steps of 0.125), or 1. */
export function zoomStep(zoom: number, direction: 1 | -1 | 0): number {
  if (direction === 0) return 1;
  const steps = Math.round(zoom * 8) + direction;
  return Math.min(2, Math.max(0.5, steps / 8));
}
