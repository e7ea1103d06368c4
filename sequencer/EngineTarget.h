#pragma once

#include "engine/BlockRenderer.h"
#include "engine/SoundEngine.h"
#include "sequencer/Sequencer.h"

namespace marrow
{

// Lets the sequencer's renderer drive the sound engine: steps become engine
// triggers and every piece between steps goes through the block renderer,
// which converts engine frames to the device rate.
struct EngineTarget
{
    SoundEngine& engine;
    BlockRenderer& renderer;

    void trigger(int slot, int velocity, float gain) noexcept { SoundEngine::trigger(engine, slot, velocity, gain); }
    void retuneTom(int slot, int semitones) noexcept { SoundEngine::retuneTom(engine, slot, semitones); }
    void render(float* left, float* right, int frames) noexcept
    {
        renderEngineBlock(renderer, engine, left, right, frames);
    }
};

static_assert(SequencerTarget<EngineTarget>);

} // namespace marrow
