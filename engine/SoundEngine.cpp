#include "engine/SoundEngine.h"

#include "engine/DenormalGuard.h"
#include "engine/FrameMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace marrow
{
static_assert(std::is_trivially_copyable_v<SoundEngine>, "the engine record is zero-filled in place");

namespace
{
constexpr uint8_t centrePan = 64;

// Sample player of each sample slot 7..10.
constexpr int playerForSlot(int slot)
{
    switch (slot)
    {
    case 7:
        return 0;
    case 8:
        return 3;
    case 9:
        return 1;
    default:
        return 2;
    }
}
} // namespace

void SoundEngine::init(SoundEngine& engine, float sampleRate) noexcept
{
    std::memset(static_cast<void*>(&engine), 0, sizeof(SoundEngine));
    const float sr = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : internalRate;
    engine.sampleRate = sr;
    seedNoise(engine.noise);

    for (int slot = 0; slot < 5; ++slot)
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

float SoundEngine::hitGain(const SoundEngine& engine, int velocity, float gain) noexcept
{
    const float v = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f;
    return gain * (1.0f - (1.0f - v) * engine.velDepth) * engine.accent;
}

void SoundEngine::trigger(SoundEngine& engine, int slot, int velocity, float gain) noexcept
{
    if (slot < 0 || slot >= slotCount)
        return;
    const float g = hitGain(engine, velocity, gain);
    const float sr = engine.sampleRate;
    switch (slot)
    {
    case 0:
    case 1:
        startDrumVoice(engine.drums[slot], slot, g, sr);
        break;
    case 2:
    case 3:
    case 4:
        startTomVoice(engine.toms[slot - 2], engine.drums[slot].settings, g, sr);
        break;
    case 5:
        startRimShotVoice(engine.rimShot, g, sr);
        break;
    case 6:
        startClapVoice(engine.clap, g, sr);
        break;
    default:
        // The open and closed hat cut each other when hat choke is on.
        if ((slot == 7 || slot == 8) && engine.hatChoke == 1.0f)
            chokeSamplePlayer(engine.players[playerForSlot(slot == 7 ? 8 : 7)], sr);
        startSamplePlayer(engine.players[playerForSlot(slot)], g, sr);
        break;
    }
}

void SoundEngine::retuneTom(SoundEngine& engine, int slot, int semitones) noexcept
{
    if (slot < 2 || slot > 4)
        return;
    retuneTomVoice(engine.toms[slot - 2], engine.drums[slot].settings, semitones, engine.sampleRate);
}

void SoundEngine::render(SoundEngine& engine, float* outL, float* outR, float* slots, int separateMask,
                         int frames) noexcept
{
    if (frames <= 0 || outL == nullptr)
        return;
    const DenormalGuard flushDenormals;
    const MixSetup setup = prepareMix(engine, outR != nullptr, slots != nullptr ? separateMask : 0);
    VoiceFrame voiceFrame{0.0f, std::tanh(1.6f), std::tanh(2.0f), engine.sampleRate};
    float voices[slotCount];
    for (int frame = 0; frame < frames; ++frame)
    {
        voiceFrame.noise = nextNoise(engine.noise);
        computeVoices(engine, voiceFrame, voices);
        float* slotFrame = slots != nullptr ? slots + static_cast<ptrdiff_t>(frame) * slotCount : nullptr;
        mixFrame(engine, setup, voices, slotFrame, outL[frame], outR != nullptr ? &outR[frame] : nullptr);
    }
}
} // namespace marrow
