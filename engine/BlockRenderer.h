#pragma once

// The block renderer: turns engine frames (always 44100 Hz) into device
// frames. At exactly 44100 Hz it passes the engine's output through in chunks
// of at most 512 frames; at any other rate it interpolates linearly between
// consecutive engine frames, rendering exactly the engine frames each call
// consumes (so a trigger between calls lands on the next engine frame). The
// interpolated output lags the engine by one engine frame.
//
// Separate outputs: set bit k of `separateFlags` and point `destinations[k]`
// at the slot's output before a call; the renderer writes the slot's frames
// there and advances the pointer, so consecutive calls within one device
// block append.
//
// Stems (Stems.h): set `stemsOn` and point `stemDestinations` (left of stem k
// at 2k, right at 2k + 1) at the stems' outputs; they are converted like the
// output, frame for frame, and their pointers advance the same way. A
// source then fills `scratchStems` with the stems of the frames it renders.

#include "engine/SoundEngine.h"

#include <algorithm>
#include <cstdint>

namespace marrow
{
struct BlockRenderer
{
    static constexpr int chunkFrames = 512;
    static constexpr int slotCount = SoundEngine::slotCount;

    double deviceRate;
    double ratio; // engine frames per device frame, 44100 / deviceRate
    double phase; // position between the previous and the current engine frame
    float previousLeft;
    float previousRight;
    float currentLeft;
    float currentRight;
    float previousSlot[slotCount];
    float currentSlot[slotCount];

    uint32_t separateFlags;
    float* destinations[slotCount];

    static constexpr int stemChannels = 2 * stemCount;
    bool stemsOn;
    float* stemDestinations[stemChannels];
    float previousStem[stemChannels];
    float currentStem[stemChannels];

    float scratchLeft[chunkFrames];
    float scratchRight[chunkFrames];
    float scratchSlots[chunkFrames * slotCount];
    float scratchStems[stemChannels][chunkFrames];
};

// Sets the device rate (not a positive number counts as 44100) and resets the
// interpolation: the first output frame then consumes the first engine frame.
// Separate-output flags and destinations and the stems' are kept.
void resetBlockRenderer(BlockRenderer& renderer, double deviceRate) noexcept;

// Renders `frames` device frames from the engine. outR may be nullptr when
// only the left channel is wanted.
void renderEngineBlock(BlockRenderer& renderer, SoundEngine& engine, float* outL, float* outR, int frames) noexcept;

// Device frames from the start of the next call until the first output frame
// that a trigger made now reaches: 0 at 44100 Hz; otherwise the frame that
// first interpolates towards the next engine frame (the one the trigger
// starts on), found with the renderer's own phase arithmetic.
int framesBeforeOnset(const BlockRenderer& renderer) noexcept;

// The conversion itself, over any source of engine frames with the shape of
// SoundEngine::render: source(left, right, slots, separateMask, frames).
template <class Source>
void convertEngineBlock(BlockRenderer& r, Source&& source, float* outL, float* outR, int frames) noexcept
{
    if (frames <= 0 || outL == nullptr)
        return;
    const uint32_t flags = r.separateFlags & static_cast<uint32_t>(SoundEngine::slotMask);
    const int mask = static_cast<int>(flags);
    // Without separate outputs the engine need not fill a slot buffer at all;
    // the held slot values are then what the engine would have given: zeros.
    float* const slots = flags != 0 ? r.scratchSlots : nullptr;
    if (flags == 0)
        for (int k = 0; k < BlockRenderer::slotCount; ++k)
            r.previousSlot[k] = r.currentSlot[k] = 0.0f;

    if (r.deviceRate == static_cast<double>(SoundEngine::internalRate))
    {
        for (int done = 0; done < frames;)
        {
            const int m = std::min(frames - done, BlockRenderer::chunkFrames);
            source(outL + done, outR != nullptr ? outR + done : r.scratchRight, slots, mask, m);
            for (int k = 0; k < BlockRenderer::slotCount; ++k)
            {
                if (((flags >> k) & 1u) == 0 || r.destinations[k] == nullptr)
                    continue;
                for (int i = 0; i < m; ++i)
                    r.destinations[k][i] = r.scratchSlots[i * BlockRenderer::slotCount + k];
                r.destinations[k] += m;
            }
            for (int c = 0; r.stemsOn && c < BlockRenderer::stemChannels; ++c)
            {
                std::copy(r.scratchStems[c], r.scratchStems[c] + m, r.stemDestinations[c]);
                r.stemDestinations[c] += m;
            }
            done += m;
        }
        return;
    }

    // Count the engine frames this call consumes, so none is rendered ahead.
    long long needed = 0;
    {
        double phase = r.phase;
        for (int i = 0; i < frames; ++i)
        {
            phase += r.ratio;
            while (phase >= 1.0)
            {
                phase -= 1.0;
                ++needed;
            }
        }
    }

    int chunkLength = 0;
    int chunkRead = 0;
    for (int i = 0; i < frames; ++i)
    {
        r.phase += r.ratio;
        while (r.phase >= 1.0)
        {
            r.phase -= 1.0;
            if (chunkRead == chunkLength)
            {
                // At least one frame, should rounding ever disagree with the count.
                chunkLength = std::max(1, static_cast<int>(std::min<long long>(needed, BlockRenderer::chunkFrames)));
                needed -= chunkLength;
                chunkRead = 0;
                source(r.scratchLeft, r.scratchRight, slots, mask, chunkLength);
            }
            r.previousLeft = r.currentLeft;
            r.previousRight = r.currentRight;
            r.currentLeft = r.scratchLeft[chunkRead];
            r.currentRight = r.scratchRight[chunkRead];
            for (int k = 0; flags != 0 && k < BlockRenderer::slotCount; ++k)
            {
                r.previousSlot[k] = r.currentSlot[k];
                r.currentSlot[k] = r.scratchSlots[chunkRead * BlockRenderer::slotCount + k];
            }
            for (int c = 0; r.stemsOn && c < BlockRenderer::stemChannels; ++c)
            {
                r.previousStem[c] = r.currentStem[c];
                r.currentStem[c] = r.scratchStems[c][chunkRead];
            }
            ++chunkRead;
        }
        const double phase = r.phase;
        outL[i] = static_cast<float>(r.previousLeft + (r.currentLeft - r.previousLeft) * phase);
        if (outR != nullptr)
            outR[i] = static_cast<float>(r.previousRight + (r.currentRight - r.previousRight) * phase);
        for (int k = 0; k < BlockRenderer::slotCount; ++k)
        {
            if (((flags >> k) & 1u) == 0 || r.destinations[k] == nullptr)
                continue;
            *r.destinations[k]++ =
                static_cast<float>(r.previousSlot[k] + (r.currentSlot[k] - r.previousSlot[k]) * phase);
        }
        for (int c = 0; r.stemsOn && c < BlockRenderer::stemChannels; ++c)
            *r.stemDestinations[c]++ =
                static_cast<float>(r.previousStem[c] + (r.currentStem[c] - r.previousStem[c]) * phase);
    }
}
} // namespace marrow
