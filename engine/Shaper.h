#pragma once

namespace marrow
{
// The seven-type distortion used by every voice's drive stage and by the
// master distortion. Types (rounded to the nearest integer; anything outside
// 1..6 is type 0): 0 "Diode", 1 "Hard Clip", 2 "SAT", 3 "BFZ", 4 "PDIST",
// 5 "Wavefolder", 6 "Bitcrush". Each call site owns one state.
struct ShaperState
{
    float held;        // Bitcrush: value held by the sample-and-hold
    float holdCounter; // Bitcrush: frames counted towards the next sample
    float cachedDrive; // Diode: the drive tanh(drive) was computed for
    float cachedTanh;  // Diode: tanh(cachedDrive)
};

// Shapes one sample. Drives below 0.01 count as 0.01.
float shape(float x, float drive, float type, ShaperState& state) noexcept;

// Shapes x[0..n) in place: the values of n calls of shape.
void shapeBlock(float* x, int n, float drive, float type, ShaperState& state) noexcept;

// The integer type a stored type value selects (0..6).
int shaperType(float type) noexcept;
} // namespace marrow
