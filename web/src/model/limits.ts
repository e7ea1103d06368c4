// Ranges the native side keeps as well (the pattern's in sequencer/Pattern.h,
// the editor's in processor/SetupFlags.h). The contract test
// (e2e/contract.test.mjs) holds each one against what the native side makes
// of values at and beyond its ends.

/** A pattern's tempo, in beats per minute. */
export const tempoRange = { min: 30, max: 300 } as const;

/** A step's velocity (a MIDI note-on's). */
export const velocityRange = { min: 1, max: 127 } as const;

/** The page's design size: the editor's size at a zoom of 1. */
export const designSize = { width: 1152, height: 720 } as const;

/** The editor's zoom: its width over the design width. */
export const zoomRange = { min: 0.5, max: 2 } as const;

/** The editor's width, from the smallest zoom to the largest. */
export const widthRange = { min: designSize.width * zoomRange.min, max: designSize.width * zoomRange.max } as const;
