#include "engine/Reverb.h"

#include "engine/VoiceBlock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace marrow
{
namespace
{
constexpr ReverbSettings initialSettings{0.62f, 0.45f, 150.0f, 0.8f};
} // namespace

void initReverb(Reverb& reverb, int32_t spread, float sampleRate) noexcept
{
    reverb.settings = initialSettings;
    reverb.spread = spread;
    for (auto& line : reverb.comb)
        for (auto& sample : line)
            sample = 0.0f;
    for (int i = 0; i < reverbCombCount; ++i)
    {
        reverb.combIndex[i] = 0;
        reverb.combState[i] = 0.0f;
    }
    for (int i = 0; i < reverbAllpassCapacity; ++i)
        reverb.allpass1[i] = reverb.allpass2[i] = 0.0f;
    reverb.allpassIndex[0] = reverb.allpassIndex[1] = 0;
    reverb.idle = reverbCombLengths[reverbCombCount - 1] + spread;
    clearBiquad(reverb.inputHighPass);
    redesignReverbFilter(reverb, sampleRate);
}

void redesignReverbFilter(Reverb& reverb, float sampleRate) noexcept
{
    designHighPass(reverb.inputHighPass, reverb.settings.hpf, sampleRate);
}

namespace
{
// The combs store their signal in steps of 1/2048, truncated toward zero,
// which gives the tail its grain and lets it fall exactly silent:
// trunc(v * 2048) / 2048, for one frame or four at once. The truncation of
// four keeps the sign of a value that truncates to zero and leaves values of
// 2^23 and beyond (already whole, or infinite or NaN) as they are, as
// std::trunc does.
inline float quantised(float v) noexcept
{
    return std::trunc(v * 2048.0f) / 2048.0f;
}

inline FrameLanes quantised(FrameLanes v) noexcept
{
    const FrameLanes x = v * 2048.0f;
    const FrameMask signBit = FrameMask{} + static_cast<int32_t>(0x80000000u);
    const FrameLanes magnitude = reinterpret_cast<FrameLanes>(reinterpret_cast<FrameMask>(x) & ~signBit);
    const FrameMask whole = magnitude < 8388608.0f; // false for NaN
    const FrameLanes inRange = reinterpret_cast<FrameLanes>(reinterpret_cast<FrameMask>(x) & whole);
    const FrameLanes truncated = __builtin_convertvector(__builtin_convertvector(inRange, FrameMask), FrameLanes);
    const FrameMask signedTruncated =
        reinterpret_cast<FrameMask>(truncated) | (reinterpret_cast<FrameMask>(x) & signBit);
    const FrameMask result = (signedTruncated & whole) | (reinterpret_cast<FrameMask>(x) & ~whole);
    return reinterpret_cast<FrameLanes>(result) * 0x1p-11f; // exactly / 2048
}

bool allZero(const float* input, int n) noexcept
{
    return std::all_of(input, input + n, [](float x) { return x == 0.0f; });
}

// The lengths of a reverb's lines: the table's plus the instance's spread.
int32_t combLength(const Reverb& reverb, int j) noexcept
{
    return reverbCombLengths[static_cast<size_t>(j)] + reverb.spread;
}

int32_t allpassLength(const Reverb& reverb, int j) noexcept
{
    return reverbAllpassLengths[static_cast<size_t>(j)] + reverb.spread;
}

int32_t longestCombOf(const Reverb& reverb) noexcept
{
    return combLength(reverb, reverbCombCount - 1);
}

bool idleThrough(const Reverb& reverb, const float* input, int n) noexcept
{
    return reverb.idle >= longestCombOf(reverb) && allZero(input, n);
}

// Frames before one of the reverb's line positions wraps.
int framesBeforeWrap(const Reverb& reverb) noexcept
{
    int32_t frames = INT32_MAX;
    for (int j = 0; j < reverbCombCount; ++j)
        frames = std::min(frames, combLength(reverb, j) - reverb.combIndex[j]);
    for (int j = 0; j < 2; ++j)
        frames = std::min(frames, allpassLength(reverb, j) - reverb.allpassIndex[j]);
    return frames;
}

// Moves every line position on by `frames`, wrapping at the line's length.
void advanceLines(Reverb& reverb, int frames) noexcept
{
    for (int j = 0; j < reverbCombCount; ++j)
        reverb.combIndex[j] = (reverb.combIndex[j] + frames) % combLength(reverb, j);
    for (int j = 0; j < 2; ++j)
        reverb.allpassIndex[j] = (reverb.allpassIndex[j] + frames) % allpassLength(reverb, j);
}

// What a stretch of frames leaves for the rest of the work of one reverb:
// the input high-pass output and each comb's damping state, frame by frame.
struct Recursions
{
    float highPassed[maxBlockFrames];
    float state[reverbCombCount][maxBlockFrames];
};

// The serial part of `Count` reverbs on one input over n frames: the input
// high-passes and the combs' damping states, side by side in one loop so
// that their recursions overlap. A comb's cells over the stretch are still
// the values written a whole comb length ago, so they can be read ahead.
template <int Count>
void runRecursions(Reverb* const (&reverbs)[Count], const float* input, Recursions (&out)[Count], int n) noexcept
{
    Biquad filters[Count];
    float states[Count][reverbCombCount];
    float damping[Count];
    const float* cells[Count][reverbCombCount];
    for (int r = 0; r < Count; ++r)
    {
        filters[r] = reverbs[r]->inputHighPass;
        damping[r] = 0.75f - 0.55f * reverbs[r]->settings.tone;
        for (int j = 0; j < reverbCombCount; ++j)
        {
            states[r][j] = reverbs[r]->combState[j];
            cells[r][j] = &reverbs[r]->comb[j][reverbs[r]->combIndex[j]];
        }
    }
    for (int i = 0; i < n; ++i)
    {
        const float x = input[i];
        for (int r = 0; r < Count; ++r)
        {
            Biquad& f = filters[r];
            const float y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
            f.x2 = f.x1;
            f.x1 = x;
            f.y2 = f.y1;
            f.y1 = y;
            out[r].highPassed[i] = y;
            for (int j = 0; j < reverbCombCount; ++j)
            {
                const float o = cells[r][j][i];
                states[r][j] = o + (states[r][j] - o) * damping[r];
                out[r].state[j][i] = states[r][j];
            }
        }
    }
    for (int r = 0; r < Count; ++r)
    {
        reverbs[r]->inputHighPass = filters[r];
        for (int j = 0; j < reverbCombCount; ++j)
            reverbs[r]->combState[j] = states[r][j];
    }
}

// The rest of one reverb's stretch, frame by frame independent: the comb
// outputs' mean, the quantised writes, both allpasses, the output and the
// silence count. `previousInput` and `previousHighPassed` are the filter's
// x1 and y1 before the stretch.
void finishStretch(Reverb& reverb, const Recursions& rec, const float* input, float previousInput,
                   float previousHighPassed, float* mix, int n) noexcept
{
    float* const lines[reverbCombCount] = {&reverb.comb[0][reverb.combIndex[0]], &reverb.comb[1][reverb.combIndex[1]],
                                           &reverb.comb[2][reverb.combIndex[2]], &reverb.comb[3][reverb.combIndex[3]]};
    float* const allpass1 = &reverb.allpass1[reverb.allpassIndex[0]];
    float* const allpass2 = &reverb.allpass2[reverb.allpassIndex[1]];
    const float feedback = reverb.settings.decay;
    const float level = reverb.settings.level;
    const float* const highPassed = rec.highPassed;

    // The mean of the comb outputs, read before the combs are written.
    float mean[maxBlockFrames];
    forEachFrame(n, [&](auto i) {
        auto sum = plusZero(load(lines[0], i));
        sum = sum + load(lines[1], i);
        sum = sum + load(lines[2], i);
        sum = sum + load(lines[3], i);
        store(mean, i, sum * 0.25f);
    });

    // A frame sounds unless its input, the filter's state after it, every
    // comb cell written and every damping state, and both allpass cells are
    // zero.
    float previous[maxBlockFrames];
    float previousFiltered[maxBlockFrames];
    previous[0] = previousInput;
    previousFiltered[0] = previousHighPassed;
    std::copy(input, input + n - 1, previous + 1);
    std::copy(highPassed, highPassed + n - 1, previousFiltered + 1);
    int sounding[maxBlockFrames];
    forEachFrame(n, [&](auto i) {
        store(sounding, i,
              nonZero(load(input, i)) | nonZero(load(previous, i)) | nonZero(load(highPassed, i))
                  | nonZero(load(previousFiltered, i)));
    });

    for (int j = 0; j < reverbCombCount; ++j)
    {
        float* const line = lines[j];
        const float* const state = rec.state[j];
        forEachFrame(n, [&](auto i) {
            const auto s = load(state, i);
            const auto written = quantised(s * feedback + load(highPassed, i));
            store(line, i, written);
            store(sounding, i, load(sounding, i) | nonZero(written) | nonZero(s));
        });
    }

    forEachFrame(n, [&](auto i) {
        const auto m = load(mean, i);
        const auto b1 = load(allpass1, i);
        const auto cell1 = 0.5f * b1 + m;
        store(allpass1, i, cell1);
        const auto p = b1 - 0.5f * m;
        const auto b2 = load(allpass2, i);
        const auto cell2 = 0.5f * b2 + p;
        store(allpass2, i, cell2);
        const auto y = b2 - 0.5f * p;
        store(mix, i, load(mix, i) + y * level);
        store(sounding, i, load(sounding, i) | nonZero(cell1) | nonZero(cell2));
    });

    int last = n - 1;
    while (last >= 0 && sounding[last] == 0)
        --last;
    const int32_t longest = longestCombOf(reverb);
    if (last >= 0)
        reverb.idle = std::min(n - 1 - last, longest);
    else
        reverb.idle = static_cast<int32_t>(std::min<int64_t>(int64_t{reverb.idle} + n, longest));
}

// `Count` reverbs on one input over a block.
template <int Count>
void runReverbs(Reverb* const (&reverbs)[Count], const float* input, float* const (&mixes)[Count], int n) noexcept
{
    for (int done = 0; done < n;)
    {
        int span = n - done;
        for (Reverb* reverb : reverbs)
            span = std::min(span, framesBeforeWrap(*reverb));
        float previousInput[Count];
        float previousHighPassed[Count];
        for (int r = 0; r < Count; ++r)
        {
            previousInput[r] = reverbs[r]->inputHighPass.x1;
            previousHighPassed[r] = reverbs[r]->inputHighPass.y1;
        }
        Recursions rec[Count];
        runRecursions(reverbs, input + done, rec, span);
        for (int r = 0; r < Count; ++r)
        {
            finishStretch(*reverbs[r], rec[r], input + done, previousInput[r], previousHighPassed[r], mixes[r] + done,
                          span);
            advanceLines(*reverbs[r], span);
        }
        done += span;
    }
}
} // namespace

void addReverbBlock(Reverb& reverb, const float* input, float* mix, int n) noexcept
{
    // An idle block adds 0 to the mix, which leaves every sample as it was
    // (a mix sum is never -0).
    if (idleThrough(reverb, input, n))
    {
        advanceLines(reverb, n);
        return;
    }
    Reverb* const reverbs[1] = {&reverb};
    float* const mixes[1] = {mix};
    runReverbs(reverbs, input, mixes, n);
}

void addReverbPairBlock(Reverb& left, Reverb& right, const float* input, float* mixLeft, float* mixRight,
                        int n) noexcept
{
    if (idleThrough(left, input, n) && idleThrough(right, input, n))
    {
        advanceLines(left, n);
        advanceLines(right, n);
        return;
    }
    Reverb* const reverbs[2] = {&left, &right};
    float* const mixes[2] = {mixLeft, mixRight};
    runReverbs(reverbs, input, mixes, n);
}
} // namespace marrow
