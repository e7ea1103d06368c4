#pragma once

// Master section, run once per frame on the summed mix after reverb and
// delay: the optional distortion stage (`master_dist` 1..7 selects Shaper
// type 0..6, input and Shaper both driven by `master_drive`, output trimmed
// by 0.7), the optional soft-knee compressor with automatic make-up gain
// (`master_comp` > 0.001), then `volume`. Separate outputs bypass it and
// only get `volume`.

#include "engine/Shaper.h"

namespace marrow
{
struct MasterSection
{
    // Keys: `master_drive`, `master_dist`, `master_comp`, `volume`.
    float drive;
    float dist; // 0 off, 1..7 Shaper type + 1
    float comp; // amount 0..1
    float volume;

    ShaperState left;
    ShaperState right;
    float gainDb;          // compressor gain, dB
    float envelope;        // compressor detector, linear
    float detectorRelease; // per-frame decay factor of the detector (35 ms)
    float gainAttack;      // per-frame smoothing of gain reduction setting in (3 ms)
    float gainRelease;     // per-frame smoothing of gain reduction letting go (120 ms)
};

// Settings to their initial values; detector and gain zeroed; smoothing
// coefficients for the sample rate.
void initMasterSection(MasterSection& master, float sampleRate) noexcept;

// One frame: `left` and, in stereo, `*right` become the output samples. A
// mono render passes right = nullptr.
void processMaster(MasterSection& master, float& left, float* right) noexcept;

// `n` frames of processMaster on left[i] and, in stereo, right[i] (right =
// nullptr in mono).
void processMasterBlock(MasterSection& master, float* left, float* right, int n) noexcept;
} // namespace marrow
