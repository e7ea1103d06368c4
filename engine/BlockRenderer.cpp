#include "engine/BlockRenderer.h"

#include <cmath>

namespace marrow
{
void resetBlockRenderer(BlockRenderer& renderer, double deviceRate) noexcept
{
    const double rate = std::isfinite(deviceRate) && deviceRate > 0.0 ? deviceRate : SoundEngine::internalRate;
    renderer.deviceRate = rate;
    renderer.ratio = static_cast<double>(SoundEngine::internalRate) / rate;
    renderer.phase = 1.0 - renderer.ratio;
    renderer.previousLeft = renderer.previousRight = 0.0f;
    renderer.currentLeft = renderer.currentRight = 0.0f;
    for (int k = 0; k < BlockRenderer::slotCount; ++k)
        renderer.previousSlot[k] = renderer.currentSlot[k] = 0.0f;
}

void renderEngineBlock(BlockRenderer& renderer, SoundEngine& engine, float* outL, float* outR, int frames) noexcept
{
    convertEngineBlock(
        renderer,
        [&engine](float* left, float* right, float* slots, int mask, int count) {
            SoundEngine::render(engine, left, right, slots, mask, count);
        },
        outL, outR, frames);
}
} // namespace marrow
