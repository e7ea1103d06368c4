#pragma once

// The output limiter: the last stage before the device, after the master
// section's volume, at the device's own rate. It keeps every sample of the
// main output at or under a ceiling of -0.3 dBFS while leaving anything
// below the ceiling untouched, bit for bit.
//
// How it works, per frame n of input x:
// - The gain the frame needs: r[n] = ceiling / peak when the frame's peak
//   (max of |left| and |right|) is above the ceiling, else exactly 1.
// - A sliding minimum of r over the last `hold` + 1 frames (a monotonic
//   queue), then a release that only lets the gain rise (towards 1, 40 ms),
//   never fall below that minimum.
// - A moving average of that over the last `lookAhead` frames: the gain
//   glides down over the look-ahead instead of jumping.
// - The output is the input delayed by `lookAhead` frames times that gain.
//   Every one of the averaged values was taken over a window that holds
//   frame n - lookAhead, so the gain at the delayed frame is at most what
//   that frame needs: the ceiling holds without a clipper (a final clamp
//   only catches the last rounding). Where nothing needs limiting every
//   value is exactly 1 and the output is the delayed input as it was.
// Why these times: 1.5 ms of look-ahead is short enough to add little
// latency and long enough that a peak is met by a glide, not a step; the
// 10 ms hold spans half a cycle of a bass drum's body, so the gain does not
// follow the waveform (which would distort it); the 40 ms release brings the
// gain back before the next sixteenth at any usual tempo, so one hit never
// turns down the next (no pumping on a beat).
//
// The delay is the processor's reported latency while the limiter is on.
// Separate outputs (one per engine slot) go through the same delay without
// the gain, so that they stay aligned with the main output. Switching the
// limiter on or off crosses between the delayed and the direct signal over
// `lookAhead` frames instead of jumping in time; switched off (and the
// crossing done) the output is the input, bit for bit.
//
// Plain data of fixed size (about 200 KB: allocate it once); nothing here
// allocates, locks or throws. The detector runs whether the limiter is on or
// off, so switching it on is right from the first frame.

#include <cstdint>

namespace marrow
{
struct OutputLimiter
{
    static constexpr int slotCount = 11;
    // Frames of history for the delay and of the hold window (powers of two);
    // they cover rates up to 384 kHz.
    static constexpr int delayCapacity = 1024;
    static constexpr int holdCapacity = 8192;

    static constexpr double lookAheadSeconds = 0.0015;
    static constexpr double holdSeconds = 0.010;
    static constexpr double releaseSeconds = 0.040;
    static constexpr float ceilingDb = -0.3f;

    // Fixed by prepareOutputLimiter.
    int lookAhead; // frames, 1..delayCapacity - 1
    int hold;      // frames of the minimum's window beyond the newest, >= lookAhead
    float ceiling; // linear
    float release; // per-frame factor of the distance to 1

    // The direct signal's history, for the delay.
    float historyLeft[delayCapacity];
    float historyRight[delayCapacity];
    float historySlots[slotCount][delayCapacity];
    bool slotHistoryClear[slotCount]; // all silence: a slot without an output costs nothing
    std::int64_t frame;               // frames processed since the reset

    // The sliding minimum: frames and gains, gains rising from front to back.
    std::int64_t queueFrame[holdCapacity];
    float queueGain[holdCapacity];
    int queueFront;
    int queueCount;

    float envelope;                 // the held and released gain
    double averaged[delayCapacity]; // the last lookAhead envelopes, a ring
    int averagedNext;               // where the next one goes
    double sum;                     // their sum
    float gain;                     // the gain of the last output frame

    // How far the switch has crossed, 0 (direct) to lookAhead (delayed and
    // limited).
    int crossed;

    // The frames of the last call (at most `followedFrames`): each one's gain
    // and crossing (0 direct .. 1 delayed and limited), for signals that
    // must follow the output (an offline render's stems).
    static constexpr int followedFrames = 256;
    float followedGain[followedFrames];
    float followedMix[followedFrames];
    int followed;
};

// A signal that goes through the limiter beside the output, delayed and
// turned down as the output was, so that signals which add up to the output
// before it add up to it after it: the stems of a render.
struct LimiterFollower
{
    float history[OutputLimiter::delayCapacity];
};

// Sets the times for a device rate (not a positive number counts as 44100)
// and resets.
void prepareOutputLimiter(OutputLimiter& limiter, double sampleRate, bool on) noexcept;

// Silence in every history, gain 1, and the switch settled at `on` (no
// crossing).
void resetOutputLimiter(OutputLimiter& limiter, bool on) noexcept;

// `frames` frames in place: the main output (right = nullptr for mono) and
// the separate outputs slots[k] (nullptr for a slot that has none in this
// block; its history then takes silence). `on` is the switch: a change
// starts the crossing, except before the first frame since a reset, where it
// takes effect at once.
void processOutputLimiter(OutputLimiter& limiter, bool on, float* left, float* right,
                          float* const (&slots)[OutputLimiter::slotCount], int frames) noexcept;

// The `frames` the last call of processOutputLimiter processed (at most
// `followedFrames`) of a signal that follows the output, in place. The
// follower's history is cleared on the first frames since a reset.
void followOutputLimiter(const OutputLimiter& limiter, LimiterFollower& follower, float* samples, int frames) noexcept;

// The frames the output lags the input while the switch is `on`.
inline int outputLimiterDelay(const OutputLimiter& limiter, bool on) noexcept
{
    return on ? limiter.lookAhead : 0;
}
} // namespace marrow
