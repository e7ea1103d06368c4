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
// Four floats, one per comb: the combs run side by side in one register.
using CombLanes = FrameLanes;
using CombWords = int32_t __attribute__((vector_size(16)));

// The combs store their signal in steps of 1/2048, truncated toward zero,
// which gives the tail its grain and lets it fall exactly silent:
// trunc(v * 2048) / 2048 for four values at once. The truncation keeps the
// sign of a value that truncates to zero and leaves values of 2^23 and beyond
// (already whole, or infinite or NaN) as they are, as std::trunc does.
inline CombLanes quantiseLanes(CombLanes v) noexcept
{
    const CombLanes x = v * 2048.0f;
    const CombWords signBit = CombWords{} + static_cast<int32_t>(0x80000000u);
    const CombLanes magnitude = reinterpret_cast<CombLanes>(reinterpret_cast<CombWords>(x) & ~signBit);
    const CombWords whole = magnitude < 8388608.0f; // false for NaN
    const CombLanes inRange = reinterpret_cast<CombLanes>(reinterpret_cast<CombWords>(x) & whole);
    const CombLanes truncated = __builtin_convertvector(__builtin_convertvector(inRange, CombWords), CombLanes);
    const CombWords signedTruncated =
        reinterpret_cast<CombWords>(truncated) | (reinterpret_cast<CombWords>(x) & signBit);
    const CombWords result = (signedTruncated & whole) | (reinterpret_cast<CombWords>(x) & ~whole);
    return reinterpret_cast<CombLanes>(result) * 0x1p-11f; // exactly / 2048
}

// One reverb over a block, its state in locals: the same steps, frame by
// frame, as the frame routine this replaced, with the four combs computed
// side by side.
class ReverbRun
{
public:
    explicit ReverbRun(Reverb& r) noexcept
        : reverb(r),
          longestComb(reverbCombLengths[reverbCombCount - 1] + r.spread),
          damping(0.75f - 0.55f * r.settings.tone),
          feedback(r.settings.decay),
          level(r.settings.level),
          filter(r.inputHighPass),
          idle(r.idle)
    {
        for (int j = 0; j < reverbCombCount; ++j)
        {
            lengths[j] = reverbCombLengths[static_cast<size_t>(j)] + r.spread;
            positions[j] = r.combIndex[j];
            state[j] = r.combState[j];
        }
        for (int j = 0; j < 2; ++j)
        {
            allpassLengths[j] = reverbAllpassLengths[static_cast<size_t>(j)] + r.spread;
            allpassPositions[j] = r.allpassIndex[j];
        }
    }

    ~ReverbRun()
    {
        for (int j = 0; j < reverbCombCount; ++j)
        {
            reverb.combIndex[j] = positions[j];
            reverb.combState[j] = state[j];
        }
        for (int j = 0; j < 2; ++j)
            reverb.allpassIndex[j] = allpassPositions[j];
        reverb.inputHighPass = filter;
        reverb.idle = idle;
    }

    ReverbRun(const ReverbRun&) = delete;
    ReverbRun& operator=(const ReverbRun&) = delete;

    // Frames before a line position wraps.
    int framesBeforeWrap() const noexcept
    {
        int32_t frames = allpassLengths[0] - allpassPositions[0];
        frames = std::min(frames, allpassLengths[1] - allpassPositions[1]);
        for (int j = 0; j < reverbCombCount; ++j)
            frames = std::min(frames, lengths[j] - positions[j]);
        return frames;
    }

    // The reverb signal of one frame, `offset` frames past the positions
    // (which must not reach a wrap).
    [[gnu::always_inline]] float frame(float input, int offset) noexcept
    {
        // Nothing in and nothing left ringing: only the line positions move on.
        if (input == 0.0f && idle >= longestComb)
            return 0.0f;

        const float h = filter.b0 * input + filter.b1 * filter.x1 + filter.b2 * filter.x2 - filter.a1 * filter.y1
                        - filter.a2 * filter.y2;
        filter.x2 = filter.x1;
        filter.x1 = input;
        filter.y2 = filter.y1;
        filter.y1 = h;

        float* const cells[reverbCombCount] = {
            &reverb.comb[0][positions[0] + offset], &reverb.comb[1][positions[1] + offset],
            &reverb.comb[2][positions[2] + offset], &reverb.comb[3][positions[3] + offset]};
        const CombLanes o{*cells[0], *cells[1], *cells[2], *cells[3]};
        state = o + (state - o) * damping;
        const CombLanes written = quantiseLanes(state * feedback + h);
        for (int j = 0; j < reverbCombCount; ++j)
            *cells[j] = written[j];
        float sum = 0.0f;
        sum += o[0];
        sum += o[1];
        sum += o[2];
        sum += o[3];
        const float m = sum * 0.25f;

        float& cell1 = reverb.allpass1[allpassPositions[0] + offset];
        const float b1 = cell1;
        cell1 = 0.5f * b1 + m;
        const float p = b1 - 0.5f * m;

        float& cell2 = reverb.allpass2[allpassPositions[1] + offset];
        const float b2 = cell2;
        cell2 = 0.5f * b2 + p;
        const float y = b2 - 0.5f * p;

        // Silent: no input, every comb cell and state, both allpass cells and
        // the filter at zero.
        const CombWords zero = (written == 0.0f) & (state == 0.0f);
        const bool silent = input == 0.0f && zero[0] && zero[1] && zero[2] && zero[3] && cell1 == 0.0f && cell2 == 0.0f
                            && filter.x1 == 0.0f && filter.x2 == 0.0f && filter.y1 == 0.0f && filter.y2 == 0.0f;
        if (!silent)
            idle = 0;
        else if (idle < longestComb)
            ++idle;

        return y * level;
    }

    // Moves every line position on by `frames` (not past a wrap).
    void advance(int frames) noexcept
    {
        for (int j = 0; j < reverbCombCount; ++j)
        {
            positions[j] += frames;
            if (positions[j] == lengths[j])
                positions[j] = 0;
        }
        for (int j = 0; j < 2; ++j)
        {
            allpassPositions[j] += frames;
            if (allpassPositions[j] == allpassLengths[j])
                allpassPositions[j] = 0;
        }
    }

private:
    Reverb& reverb;
    const int32_t longestComb;
    const float damping;
    const float feedback;
    const float level;
    Biquad filter;
    int32_t idle;
    CombLanes state;
    int32_t lengths[reverbCombCount];
    int32_t positions[reverbCombCount];
    int32_t allpassLengths[2];
    int32_t allpassPositions[2];
};

bool allZero(const float* input, int n) noexcept
{
    return std::all_of(input, input + n, [](float x) { return x == 0.0f; });
}

// Idle for a whole block: only the line positions move on.
void advanceIdle(Reverb& reverb, int n) noexcept
{
    for (int j = 0; j < reverbCombCount; ++j)
        reverb.combIndex[j] = (reverb.combIndex[j] + n) % (reverbCombLengths[static_cast<size_t>(j)] + reverb.spread);
    for (int j = 0; j < 2; ++j)
        reverb.allpassIndex[j] =
            (reverb.allpassIndex[j] + n) % (reverbAllpassLengths[static_cast<size_t>(j)] + reverb.spread);
}

int32_t longestCombOf(const Reverb& reverb) noexcept
{
    return reverbCombLengths[reverbCombCount - 1] + reverb.spread;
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
        frames = std::min(frames, reverbCombLengths[static_cast<size_t>(j)] + reverb.spread - reverb.combIndex[j]);
    for (int j = 0; j < 2; ++j)
        frames =
            std::min(frames, reverbAllpassLengths[static_cast<size_t>(j)] + reverb.spread - reverb.allpassIndex[j]);
    return frames;
}

void advancePositions(Reverb& reverb, int frames) noexcept
{
    for (int j = 0; j < reverbCombCount; ++j)
    {
        reverb.combIndex[j] += frames;
        if (reverb.combIndex[j] == reverbCombLengths[static_cast<size_t>(j)] + reverb.spread)
            reverb.combIndex[j] = 0;
    }
    for (int j = 0; j < 2; ++j)
    {
        reverb.allpassIndex[j] += frames;
        if (reverb.allpassIndex[j] == reverbAllpassLengths[static_cast<size_t>(j)] + reverb.spread)
            reverb.allpassIndex[j] = 0;
    }
}

inline float quantised(float v) noexcept
{
    return std::trunc(v * 2048.0f) / 2048.0f;
}

inline FrameLanes quantised(FrameLanes v) noexcept
{
    return quantiseLanes(v);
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
    // A reverb that might reach its idle path within the block takes the
    // frame-by-frame path, which checks for it in every frame.
    bool nearIdle = false;
    for (Reverb* reverb : reverbs)
        nearIdle = nearIdle || int64_t{reverb->idle} + n >= longestCombOf(*reverb);
    if (nearIdle)
    {
        for (int r = 0; r < Count; ++r)
        {
            ReverbRun run(*reverbs[r]);
            for (int done = 0; done < n;)
            {
                const int span = std::min(n - done, run.framesBeforeWrap());
                for (int i = 0; i < span; ++i)
                    mixes[r][done + i] += run.frame(input[done + i], i);
                run.advance(span);
                done += span;
            }
        }
        return;
    }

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
            advancePositions(*reverbs[r], span);
        }
        done += span;
    }
}
} // namespace

float processReverb(Reverb& reverb, float input) noexcept
{
    ReverbRun run(reverb);
    const float y = run.frame(input, 0);
    run.advance(1);
    return y;
}

void addReverbBlock(Reverb& reverb, const float* input, float* mix, int n) noexcept
{
    // An idle block adds 0 to the mix, which leaves every sample as it was
    // (a mix sum is never -0).
    if (idleThrough(reverb, input, n))
    {
        advanceIdle(reverb, n);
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
        advanceIdle(left, n);
        advanceIdle(right, n);
        return;
    }
    Reverb* const reverbs[2] = {&left, &right};
    float* const mixes[2] = {mixLeft, mixRight};
    runReverbs(reverbs, input, mixes, n);
}
} // namespace marrow
