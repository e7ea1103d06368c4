#pragma once

// While a DenormalGuard is alive, the floating-point unit of this thread
// flushes denormal results and denormal inputs to zero; the previous mode
// comes back when it goes out of scope.
//
// The engine's recirculating paths (reverb damping states, filter states)
// decay geometrically. Without flushing, their last steps land in the
// denormal range, where rounding can hold a value such as 1.4e-45 forever:
// the signal is inaudible, but the state never becomes zero, so the reverb
// and delay never reach their idle paths, and every frame pays for slow
// denormal arithmetic. With flushing the tails end in exact zeros.

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>

namespace marrow
{
class DenormalGuard
{
public:
    DenormalGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | flushToZero | denormalsAreZero); }
    ~DenormalGuard() { _mm_setcsr(saved); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    static constexpr unsigned int flushToZero = 0x8000;    // MXCSR FTZ
    static constexpr unsigned int denormalsAreZero = 0x40; // MXCSR DAZ
    unsigned int saved;
};
} // namespace marrow

#elif defined(__aarch64__)

namespace marrow
{
class DenormalGuard
{
public:
    DenormalGuard() noexcept : saved(__builtin_aarch64_get_fpcr()) { __builtin_aarch64_set_fpcr(saved | flushToZero); }
    ~DenormalGuard() { __builtin_aarch64_set_fpcr(saved); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    static constexpr unsigned int flushToZero = 1u << 24; // FPCR FZ
    unsigned int saved;
};
} // namespace marrow

#else

namespace marrow
{
// No known way to switch flushing on here: tails still sound right, they only
// take longer to reach the idle paths.
class DenormalGuard
{};
} // namespace marrow

#endif
