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

/** A step's chance, in per cent (100 always plays). */
export const chanceRange = { min: 0, max: 100 } as const;

/** A step's timing, in 24ths of a step either way. */
export const timingRange = { min: -12, max: 12 } as const;

/** The hit counts a ratchet can have. */
export const ratchetCounts = [1, 2, 3, 4, 6, 8] as const;

/** The passes an "N:M" condition can count (M). */
export const conditionPasses = { min: 2, max: 8 } as const;

/** Parameters one step can lock. */
export const lockSlots = 16;
