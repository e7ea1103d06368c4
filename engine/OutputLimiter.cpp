/*
 * Limits the main mix to a ceiling by delaying it a few frames, so that the gain is already down
 * when a peak comes out. Each frame's peak becomes a needed gain, which is held, released and
 * averaged, then applied to the sample from lookAhead frames earlier. Separate outputs get the
 * same delay and crossfade but no gain, which keeps them in time with the mix. The gains and mixes
 * of the last chunk stay in the limiter for followOutputLimiter, so that runs after
 * processOutputLimiter. Detector and histories run on while the limiter is off, ready for a
 * switch.
 */
#include "engine/OutputLimiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace marrow
{
namespace
{
// Masking replaces modulo only while both capacities are powers of two. It also wraps the negative
// frame numbers read just after a reset: with capacity 8 and a span of 3, frame 0 reads slot 5.
constexpr int delayMask = OutputLimiter::delayCapacity - 1;
constexpr int holdMask = OutputLimiter::holdCapacity - 1;
// Frames handled at once: the crossing's mix of each is kept for the
// separate outputs.
constexpr int chunkFrames = OutputLimiter::followedFrames;

// Rounds to the nearest frame, then clamps: 48000 Hz and 0.002 s give 96.
int framesFor(double sampleRate, double seconds, int low, int high)
{
    return std::clamp(static_cast<int>(std::lround(sampleRate * seconds)), low, high);
}

// The gain the delayed frame may have: the average of the last lookAhead
// envelopes. Sums of ones stay exactly whole, so a run of unity gives
// exactly 1.
float averagedGain(OutputLimiter& limiter, float envelope) noexcept
{
    double& slot = limiter.averaged[limiter.averagedNext];
    // The slot still holds the envelope from lookAhead frames ago, so one addition and one
    // subtraction move the whole window.
    limiter.sum += static_cast<double>(envelope) - slot;
    slot = envelope;
    if (++limiter.averagedNext == limiter.lookAhead)
    {
        // Once per lap the sum is formed afresh, so rounding never builds up.
        limiter.averagedNext = 0;
        double exact = 0.0;
        for (int i = 0; i < limiter.lookAhead; ++i)
            exact += limiter.averaged[i];
        limiter.sum = exact;
    }
    return static_cast<float>(limiter.sum / static_cast<double>(limiter.lookAhead));
}

// The held and released gain of the newest frame, from its peak.
float envelopeFor(OutputLimiter& limiter, float peak) noexcept
{
    // A peak of 2 with a ceiling of 0.5 needs a gain of 0.25; at or below the ceiling the need is
    // 1.
    const float need = peak > limiter.ceiling ? limiter.ceiling / peak : 1.0f;
    const std::int64_t now = limiter.frame;

    // The sliding minimum: gains at or above the new one can never be the
    // minimum again.
    while (limiter.queueCount > 0
           && limiter.queueGain[(limiter.queueFront + limiter.queueCount - 1) & holdMask] >= need)
        --limiter.queueCount;
    // The queue's gains rise strictly from front to back, so the front is the minimum. Needs of 1,
    // 0.5 and 0.8 leave 0.5 and 0.8; once 0.5 expires, 0.8 takes over.
    const int back = (limiter.queueFront + limiter.queueCount) & holdMask;
    limiter.queueFrame[back] = now;
    limiter.queueGain[back] = need;
    ++limiter.queueCount;
    while (limiter.queueFrame[limiter.queueFront] < now - limiter.hold)
    {
        limiter.queueFront = (limiter.queueFront + 1) & holdMask;
        --limiter.queueCount;
    }
    const float held = limiter.queueGain[limiter.queueFront];

    // The distance to unity shrinks by the factor `release` each frame: from 0.5 with a factor of
    // 0.9 the gain rises to 0.55. The minimum below lets a new peak pull it down at once; the
    // averaging turns that drop into a ramp.
    const float released = 1.0f - (1.0f - limiter.envelope) * limiter.release;
    limiter.envelope = std::min(held, released);
    return limiter.envelope;
}

float limited(float sample, float gain, float ceiling) noexcept
{
    // The averaged gain already brings the peak down to the ceiling; the clamp catches what
    // rounding leaves above it.
    return std::clamp(sample * gain, -ceiling, ceiling);
}

float crossedSample(float direct, float delayed, float mix) noexcept
{
    return direct + (delayed - direct) * mix;
}
} // namespace

void prepareOutputLimiter(OutputLimiter& limiter, double sampleRate, bool on) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
    // At least 1, since the average and the mix divide by it; at most delayCapacity - 1, so that
    // the read slot never coincides with the write slot.
    limiter.lookAhead = framesFor(rate, OutputLimiter::lookAheadSeconds, 1, OutputLimiter::delayCapacity - 1);
    // The hold is never shorter than the look-ahead. A peak's need therefore bounds every envelope
    // in the average that is applied when the peak leaves the delay.
    limiter.hold =
        limiter.lookAhead
        + framesFor(rate, OutputLimiter::holdSeconds, 0, OutputLimiter::holdCapacity - 1 - limiter.lookAhead);
    limiter.ceiling = std::pow(10.0f, OutputLimiter::ceilingDb / 20.0f);
    // After releaseSeconds the distance to unity has fallen to 1/e.
    limiter.release = static_cast<float>(std::exp(-1.0 / (rate * OutputLimiter::releaseSeconds)));
    resetOutputLimiter(limiter, on);
}

void resetOutputLimiter(OutputLimiter& limiter, bool on) noexcept
{
    std::fill(std::begin(limiter.historyLeft), std::end(limiter.historyLeft), 0.0f);
    std::fill(std::begin(limiter.historyRight), std::end(limiter.historyRight), 0.0f);
    for (auto& history : limiter.historySlots)
        std::fill(std::begin(history), std::end(history), 0.0f);
    std::fill(std::begin(limiter.slotHistoryClear), std::end(limiter.slotHistoryClear), true);
    limiter.frame = 0;
    limiter.queueFront = 0;
    limiter.queueCount = 0;
    limiter.envelope = 1.0f;
    std::fill(std::begin(limiter.averaged), std::end(limiter.averaged), 1.0);
    limiter.averagedNext = 0;
    // Matches the ones just filled in, so lookAhead has to be set before a reset.
    limiter.sum = static_cast<double>(limiter.lookAhead);
    limiter.gain = 1.0f;
    limiter.crossed = on ? limiter.lookAhead : 0;
    limiter.followed = 0;
}

void processOutputLimiter(OutputLimiter& limiter, bool on, float* left, float* right,
                          float* const (&slots)[OutputLimiter::slotCount], int frames) noexcept
{
    const int span = limiter.lookAhead;
    // Before its first frame since a reset there is nothing to cross from.
    if (limiter.frame == 0)
        limiter.crossed = on ? span : 0;
    float mixes[chunkFrames];
    for (int done = 0; done < frames; done += chunkFrames)
    {
        const int count = std::min(frames - done, chunkFrames);
        // Kept because the loop below advances limiter.frame, and the separate outputs need the
        // same frame numbers again.
        const std::int64_t first = limiter.frame;
        float* const l = left + done;
        float* const r = right != nullptr ? right + done : nullptr;

        for (int i = 0; i < count; ++i)
        {
            const int write = static_cast<int>(limiter.frame & delayMask);
            const int read = static_cast<int>((limiter.frame - span) & delayMask);
            const float directLeft = l[i];
            const float directRight = r != nullptr ? r[i] : 0.0f;
            const float peak = std::max(std::fabs(directLeft), std::fabs(directRight));
            // The detector sees the newest frame while the gain goes to the one `span` frames
            // older. Both channels share the louder one's gain, so the stereo image does not
            // shift.
            const float gain = averagedGain(limiter, envelopeFor(limiter, peak));
            limiter.gain = gain;

            const float delayedLeft = limited(limiter.historyLeft[read], gain, limiter.ceiling);
            const float delayedRight = limited(limiter.historyRight[read], gain, limiter.ceiling);
            limiter.historyLeft[write] = directLeft;
            limiter.historyRight[write] = directRight;
            ++limiter.frame;

            // Switching moves the mix by 1/span per frame: with a span of 4, turning on gives
            // 0.25, 0.5, 0.75, 1. Switching back midway continues from the current mix without a
            // jump.
            if (on && limiter.crossed < span)
                ++limiter.crossed;
            else if (!on && limiter.crossed > 0)
                --limiter.crossed;
            const int crossed = limiter.crossed;
            mixes[i] = static_cast<float>(crossed) / static_cast<float>(span);
            limiter.followedGain[i] = gain;
            if (crossed == span)
            {
                l[i] = delayedLeft;
                if (r != nullptr)
                    r[i] = delayedRight;
            }
            else if (crossed != 0)
            {
                l[i] = crossedSample(directLeft, delayedLeft, mixes[i]);
                if (r != nullptr)
                    r[i] = crossedSample(directRight, delayedRight, mixes[i]);
            }
        }

        std::copy(mixes, mixes + count, limiter.followedMix);
        limiter.followed = count;

        for (int k = 0; k < OutputLimiter::slotCount; ++k)
        {
            float* const history = limiter.historySlots[k];
            if (slots[k] == nullptr)
            {
                // Silence from now on: what the slot played last must not
                // come out should it get an output again.
                if (!limiter.slotHistoryClear[k])
                    std::fill(history, history + OutputLimiter::delayCapacity, 0.0f);
                limiter.slotHistoryClear[k] = true;
                continue;
            }
            limiter.slotHistoryClear[k] = false;
            float* const out = slots[k] + done;
            for (int i = 0; i < count; ++i)
            {
                const std::int64_t at = first + i;
                const int write = static_cast<int>(at & delayMask);
                const int read = static_cast<int>((at - span) & delayMask);
                const float direct = out[i];
                const float delayed = history[read];
                history[write] = direct;
                const float mix = mixes[i];
                // The exact comparisons hold because crossed / span is exactly 1 or 0 at the ends,
                // and they keep blending from adding rounding there.
                out[i] = mix == 1.0f ? delayed : mix == 0.0f ? direct : crossedSample(direct, delayed, mix);
            }
        }
    }
}

// Applies the limiter's recorded gain and crossfade to another signal in place, with the
// follower's own delay line and no clamp to the ceiling. Only the last chunk is recorded, so
// samples past `followed` stay untouched.
void followOutputLimiter(const OutputLimiter& limiter, LimiterFollower& follower, float* samples, int frames) noexcept
{
    const int span = limiter.lookAhead;
    const int count = std::min(frames, limiter.followed);
    const std::int64_t first = limiter.frame - count;
    // The recorded chunk starts at the first frame since a reset, so whatever the follower still
    // holds from before is dropped.
    if (first == 0)
        std::fill(std::begin(follower.history), std::end(follower.history), 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t at = first + i;
        const int write = static_cast<int>(at & delayMask);
        const int read = static_cast<int>((at - span) & delayMask);
        const float direct = samples[i];
        const float delayed = follower.history[read] * limiter.followedGain[i];
        follower.history[write] = direct;
        const float mix = limiter.followedMix[i];
        samples[i] = mix == 1.0f ? delayed : mix == 0.0f ? direct : crossedSample(direct, delayed, mix);
    }
}
} // namespace marrow
