#pragma once

#include "engine/BlockRenderer.h"
#include "engine/SoundEngine.h"
#include "sequencer/Sequencer.h"

namespace marrow
{

// Lets the sequencer's renderer drive the sound engine: steps become engine
// triggers and every piece between steps goes through the block renderer,
// which converts engine frames to the device rate. A step's sound locks are
// turned into values through the lockable parameters of its slot; without
// that table they are ignored.
struct EngineTarget
{
    SoundEngine& engine;
    BlockRenderer& renderer;
    const LockableParameters* lockable = nullptr;

    void trigger(int slot, int velocity, float gain) noexcept { SoundEngine::trigger(engine, slot, velocity, gain); }
    void trigger(int slot, int velocity, float gain, const StepLocks& locks) noexcept
    {
        if (lockable == nullptr || !isEngineSlot(slot))
        {
            trigger(slot, velocity, gain);
            return;
        }
        const auto s = static_cast<std::size_t>(slot);
        std::array<SoundLock, lockCount> values;
        std::size_t count = 0;
        for (std::size_t i = 0; i < lockable->counts[s]; ++i)
            if (locks[i] != notLocked)
                values[count++] = {lockable->slots[s][i].parameter, lockedValue(lockable->slots[s][i], locks[i])};
        SoundEngine::trigger(engine, slot, velocity, gain, std::span<const SoundLock>(values.data(), count));
    }
    void retuneTom(int slot, int semitones) noexcept { SoundEngine::retuneTom(engine, slot, semitones); }
    void render(float* left, float* right, int frames) noexcept
    {
        renderEngineBlock(renderer, engine, left, right, frames);
    }
};

static_assert(SequencerTarget<EngineTarget> && LockingTarget<EngineTarget>);

} // namespace marrow
