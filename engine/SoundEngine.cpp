/*
 * Sets up the engine record, starts hits and renders them. A trigger first settles the slot's
 * locked settings, then computes the gain and starts either the slot's own voice or the user's
 * sample. Rendering works in blocks of at most maxBlockFrames: noise is drawn, the voices fill
 * their outputs, and the mixer turns those into the main and separate outputs. All state lives in
 * the record passed in, so init has to run before any other call.
 */
#include "engine/SoundEngine.h"

#include "engine/DenormalGuard.h"
#include "engine/FrameMixer.h"
#include "engine/SampleSlots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace marrow
{
// SampleRange's member initialisers do not spoil this, but a member with its own copy operation or
// destructor would stop the build here.
static_assert(std::is_trivially_copyable_v<SoundEngine>, "the engine record is zero-filled in place");

namespace
{
constexpr uint8_t centrePan = 64;

} // namespace

void SoundEngine::init(SoundEngine& engine, float sampleRate) noexcept
{
    // Has to come first, since it wipes everything, including installed samples and held locks.
    std::memset(static_cast<void*>(&engine), 0, sizeof(SoundEngine));
    const float sr = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : internalRate;
    engine.sampleRate = sr;
    seedNoise(engine.noise);

    for (int slot = 0; slot < drumVoiceCount; ++slot)
        initDrumVoice(engine.drums[slot], slot, sr);
    for (auto& tom : engine.toms)
        initTomVoice(tom, sr);
    initRimShotVoice(engine.rimShot, sr);
    initClapVoice(engine.clap, sr);
    for (int player = 0; player < samplePlayerCount; ++player)
        initSamplePlayer(engine.players[player], player);

    initReverb(engine.reverbLeft, reverbLeftSpread, sr);
    initReverb(engine.reverbRight, reverbRightSpread, sr);
    initDelay(engine.delay, sr);
    std::fill(std::begin(engine.pan), std::end(engine.pan), centrePan);

    engine.pingPong = 0.0f;
    engine.accent = 2.0f;
    engine.velDepth = 1.0f;
    engine.hatChoke = 1.0f;
    initMasterSection(engine.master, sr);
    // Needs the voices' initial settings from above: run earlier, it would take the tune of a
    // zero-filled record as the centre.
    initSampleSlots(engine);

    // Comes last because the positions are computed back from the settings stored above. A key
    // that cannot be read leaves value at 0.
    const auto rows = controllerMap();
    for (size_t row = 0; row < rows.size(); ++row)
    {
        float value = 0.0f;
        getParameter(engine, rows[row].key, value);
        engine.controllerPositions[row] = static_cast<uint8_t>(valueToPosition(rows[row], value));
    }
}

void SoundEngine::setSample(SoundEngine& engine, int player, const float* data, int32_t length) noexcept
{
    if (player < 0 || player >= samplePlayerCount)
        return;
    installSample(engine.players[player], data, length);
}

void SoundEngine::setUserSample(SoundEngine& engine, int slot, SampleRange sample) noexcept
{
    if (!isEngineSlot(slot))
        return;
    // Any empty range is stored as the default one, so no pointer to unused frames stays behind.
    engine.userSamples[slot] = sample.isEmpty() ? SampleRange{} : sample;
}

const float* SoundEngine::soundingSample(const SoundEngine& engine, int slot) noexcept
{
    if (isSynthesizedSlot(slot))
        return soundingData(engine.sampleVoices[slot]);
    const int player = samplePlayerForSlot(slot);
    return player >= 0 ? soundingData(engine.players[player]) : nullptr;
}

float SoundEngine::hitGain(const SoundEngine& engine, int velocity, float gain) noexcept
{
    const float v = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f;
    // With the initial accent 2 and depth 1, velocity 64 and gain 1 give 64/127 x 2, about 1.01.
    // At depth 0.5, velocity 0 still keeps half the gain.
    return gain * (1.0f - (1.0f - v) * engine.velDepth) * engine.accent;
}

void SoundEngine::trigger(SoundEngine& engine, int slot, int velocity, float gain) noexcept
{
    trigger(engine, slot, velocity, gain, {});
}

void SoundEngine::trigger(SoundEngine& engine, int slot, int velocity, float gain,
                          std::span<const SoundLock> locks) noexcept
{
    if (!isEngineSlot(slot))
        return;
    // A hit without locks also goes through here while the slot holds knob values, as they must be
    // back in the settings before the voice starts. With neither, the call is skipped.
    if (!locks.empty() || ((engine.heldSlots >> slot) & 1u) != 0)
        applySoundLocks(engine, slot, locks);
    const float g = hitGain(engine, velocity, gain);
    const float sr = engine.sampleRate;
    if (isSynthesizedSlot(slot))
    {
        // A synthesized instrument's sample voice and its own voice take
        // turns: whichever plays this hit cuts the other.
        if (!engine.userSamples[slot].isEmpty())
        {
            startSampleVoiceOfSlot(engine, slot, g);
            return;
        }
        stopSampleVoice(engine.sampleVoices[slot]);
    }
    switch (static_cast<EngineSlot>(slot))
    {
    case EngineSlot::bassDrum:
    case EngineSlot::snare:
        startDrumVoice(engine.drums[slot], slot, g, sr);
        break;
    // The tom voice keeps no settings of its own here; they are passed in from the drum record of
    // the same slot.
    case EngineSlot::lowTom:
    case EngineSlot::midTom:
    case EngineSlot::highTom:
        startTomVoice(engine.toms[tomIndex(slot)], engine.drums[slot].settings, g, sr);
        break;
    case EngineSlot::rimShot:
        startRimShotVoice(engine.rimShot, g, sr);
        break;
    case EngineSlot::clap:
        startClapVoice(engine.clap, g, sr);
        break;
    case EngineSlot::openHat:
    case EngineSlot::closedHat:
    case EngineSlot::ride:
    case EngineSlot::crash:
        // The open and closed hat cut each other when hat choke is on.
        if (isHatSlot(slot) && engine.hatChoke == 1.0f)
            chokeSamplePlayer(engine.players[samplePlayerForSlot(otherHatSlot(slot))], sr);
        // Players are not in slot order, so the index goes through samplePlayerForSlot. The user's
        // sample is handed over even when empty, which stands for the player's own recording.
        startSamplePlayer(engine.players[samplePlayerForSlot(slot)], g, sr, engine.userSamples[slot]);
        break;
    }
}

void SoundEngine::retuneTom(SoundEngine& engine, int slot, int semitones) noexcept
{
    if (!isTomSlot(slot))
        return;
    // Tests the installed sample, not which voice is sounding. Right after a trigger both agree,
    // because the trigger chose by the same test; a sample set or removed in between would send
    // the pitch to the other voice.
    if (!engine.userSamples[slot].isEmpty())
    {
        retuneSampleVoice(engine, slot, semitones);
        return;
    }
    retuneTomVoice(engine.toms[tomIndex(slot)], engine.drums[slot].settings, semitones, engine.sampleRate);
}

void SoundEngine::render(SoundEngine& engine, float* outL, float* outR, float* slots, int separateMask,
                         int frames) noexcept
{
    if (frames <= 0 || outL == nullptr)
        return;
    const DenormalGuard flushDenormals;
    // Prepared once and used for every block of this call.
    const MixSetup setup = prepareMix(engine, outR != nullptr, slots != nullptr ? separateMask : 0);
    float noise[maxBlockFrames];
    const VoiceBlock prototype{noise, 0, std::tanh(1.6f), std::tanh(2.0f), engine.sampleRate};
    VoiceOutputs voices;
    // Asking for 2 x maxBlockFrames + 5 frames takes three passes, the last one with n = 5.
    for (int done = 0; done < frames;)
    {
        const int n = std::min(frames - done, maxBlockFrames);
        // One value per frame, shared by the voices of the block; drawing exactly n keeps the
        // sequence in step with the frames rendered.
        for (int i = 0; i < n; ++i)
            noise[i] = nextNoise(engine.noise);
        VoiceBlock block = prototype;
        block.frames = n;
        computeVoices(engine, block, voices);
        // The slots buffer is interleaved, so it advances by slotCount entries per frame: at done
        // = 64 the offset is 64 x 11 = 704. Null buffers are passed on as null, never offset.
        mixBlock(engine, setup, voices, n,
                 slots != nullptr ? slots + static_cast<ptrdiff_t>(done) * slotCount : nullptr, outL + done,
                 outR != nullptr ? outR + done : nullptr);
        done += n;
    }
}
} // namespace marrow
