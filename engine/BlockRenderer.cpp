/*
 * Couples the engine to the block converter in the header and manages the interpolation state they
 * share. A reset has to come first, since it sets the rate, ratio and phase the other two
 * functions read. Rendering hands the converter a callback that runs the engine, while the onset
 * query steps a copy of the phase and changes nothing.
 */
#include "engine/BlockRenderer.h"

#include <cmath>

namespace marrow
{
void resetBlockRenderer(BlockRenderer& renderer, double deviceRate) noexcept
{
    const double rate = std::isfinite(deviceRate) && deviceRate > 0.0 ? deviceRate : SoundEngine::internalRate;
    renderer.deviceRate = rate;
    renderer.ratio = static_cast<double>(SoundEngine::internalRate) / rate;
    // Leaves the phase one ratio short of 1, so the first output frame consumes one engine frame.
    // At 48000 Hz the ratio is 0.91875 and the phase starts at 0.08125.
    renderer.phase = 1.0 - renderer.ratio;
    renderer.previousLeft = renderer.previousRight = 0.0f;
    renderer.currentLeft = renderer.currentRight = 0.0f;
    for (int k = 0; k < BlockRenderer::slotCount; ++k)
        renderer.previousSlot[k] = renderer.currentSlot[k] = 0.0f;
    for (int c = 0; c < BlockRenderer::stemChannels; ++c)
        renderer.previousStem[c] = renderer.currentStem[c] = 0.0f;
}

int framesBeforeOnset(const BlockRenderer& renderer) noexcept
{
    if (renderer.deviceRate == static_cast<double>(SoundEngine::internalRate))
        return 0;
    // Mirrors convertEngineBlock: an output frame shows the next engine frame
    // once it has been consumed and the phase has moved past it, or at once
    // when a later engine frame was consumed too.
    double phase = renderer.phase;
    int consumed = 0;
    constexpr int longestWait = 1024; // beyond any rate above 43 Hz
    for (int frame = 0; frame < longestWait; ++frame)
    {
        phase += renderer.ratio;
        while (phase >= 1.0)
        {
            phase -= 1.0;
            ++consumed;
        }
        // Just after a reset at 48000 Hz, frame 0 consumes an engine frame but lands on phase 0,
        // still showing the previous one; frame 1 reaches 0.91875, so the result is 1.
        if (consumed >= 2 || (consumed == 1 && phase > 0.0))
            return frame;
    }
    return longestWait;
}

void renderEngineBlock(BlockRenderer& renderer, SoundEngine& engine, float* outL, float* outR, int frames) noexcept
{
    convertEngineBlock(
        renderer,
        [&engine, &renderer](float* left, float* right, float* slots, int mask, int count) {
            if (!renderer.stemsOn)
            {
                SoundEngine::render(engine, left, right, slots, mask, count);
                return;
            }
            StemFrames stems;
            for (int k = 0; k < stemCount; ++k)
            {
                // Stem k uses rows 2k and 2k + 1, the order in which the converter reads them
                // back.
                stems.left[k] = renderer.scratchStems[2 * k];
                stems.right[k] = renderer.scratchStems[2 * k + 1];
            }
            SoundEngine::render(engine, left, right, slots, mask, count, &stems);
        },
        outL, outR, frames);
}
} // namespace marrow
