#pragma once

#include <cmath>
#include <cstring>

namespace marrow
{
// Four consecutive frames computed together. The engine's per-frame
// arithmetic is mostly independent from frame to frame; written once as a
// generic body, it runs on four frames at a time (SSE2 on the x86-64
// baseline) and on single frames for the rest of a block. Every lane does
// the same IEEE operations as the single-frame code, so the results are the
// same bit for bit.
using FrameLanes = float __attribute__((vector_size(16)));
// What comparing four frames gives: all bits set where true.
using FrameMask = int __attribute__((vector_size(16)));

// The index of the first of four frames.
struct FrameGroup
{
    int first;
};

inline float load(const float* a, int i) noexcept
{
    return a[i];
}

inline FrameLanes load(const float* a, FrameGroup g) noexcept
{
    FrameLanes v;
    std::memcpy(&v, a + g.first, sizeof v);
    return v;
}

inline void store(float* a, int i, float v) noexcept
{
    a[i] = v;
}

inline void store(float* a, FrameGroup g, FrameLanes v) noexcept
{
    std::memcpy(a + g.first, &v, sizeof v);
}

// Truth values, one int per frame: -1 for true, 0 for false.
inline int load(const int* a, int i) noexcept
{
    return a[i];
}

inline FrameMask load(const int* a, FrameGroup g) noexcept
{
    FrameMask v;
    std::memcpy(&v, a + g.first, sizeof v);
    return v;
}

inline void store(int* a, int i, int v) noexcept
{
    a[i] = v;
}

inline void store(int* a, FrameGroup g, FrameMask v) noexcept
{
    std::memcpy(a + g.first, &v, sizeof v);
}

// -1 where a frame's value is not zero (NaN included), 0 where it is.
inline int nonZero(float x) noexcept
{
    return x != 0.0f ? -1 : 0;
}

inline FrameMask nonZero(FrameLanes x) noexcept
{
    return x != 0.0f;
}

// 0 + x: turns -0 into +0 and leaves everything else as it is.
inline float plusZero(float x) noexcept
{
    return 0.0f + x;
}

inline FrameLanes plusZero(FrameLanes x) noexcept
{
    return FrameLanes{} + x;
}

inline float magnitudeOf(float x) noexcept
{
    return std::fabs(x);
}

inline FrameLanes magnitudeOf(FrameLanes x) noexcept
{
    return reinterpret_cast<FrameLanes>(reinterpret_cast<FrameMask>(x) & 0x7FFFFFFF);
}

// condition ? a : b, frame by frame.
inline float choose(bool condition, float a, float b) noexcept
{
    return condition ? a : b;
}

inline FrameLanes choose(FrameMask condition, FrameLanes a, FrameLanes b) noexcept
{
    return reinterpret_cast<FrameLanes>((condition & reinterpret_cast<FrameMask>(a))
                                        | (~condition & reinterpret_cast<FrameMask>(b)));
}

// Calls body(FrameGroup) for each whole group of four frames in [0, n), then
// body(int) for each frame left over. The body must touch only its own
// frames of every array it uses.
template <class Body>
[[gnu::always_inline]] inline void forEachFrame(int n, Body&& body) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        body(FrameGroup{i});
    for (; i < n; ++i)
        body(i);
}
} // namespace marrow
