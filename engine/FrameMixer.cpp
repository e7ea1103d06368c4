/*
 * Turns the engine's voices into finished output, one block at a time. The voices are rendered
 * into per-slot buffers with a mask of the slots that sounded; routing then adds them to the dry
 * mix or their separate entries and to two send sums, and reverb, delay and the master section
 * work on those sums in turn. The mix setup must be prepared first, and a block may hold at most
 * maxBlockFrames frames. The single-frame functions at the end run the same block code with a
 * length of one.
 */
#include "engine/FrameMixer.h"

#include "engine/SampleSlots.h"

#include <algorithm>

namespace marrow
{
PanGains panGainsFor(const uint8_t (&pan)[SoundEngine::slotCount]) noexcept
{
    PanGains gains{};
    for (int k = 0; k < SoundEngine::slotCount; ++k)
    {
        const int p = pan[k];
        // The two sides have different divisors because 64 is the centre of 0..127: 127 gives
        // 63/63 = 1 and 0 gives -64/64 = -1, so both ends reach full deflection. Pan 32 gives x =
        // -0.5, hence left 1 and right 0.5.
        const float x = p >= 64 ? static_cast<float>(p - 64) / 63.0f : static_cast<float>(p - 64) * 0.015625f;
        gains.left[k] = x > 0.0f ? 1.0f - x : 1.0f;
        gains.right[k] = x < 0.0f ? 1.0f + x : 1.0f;
    }
    return gains;
}

MixSetup prepareMix(const SoundEngine& engine, bool stereo, int separateMask) noexcept
{
    // In mono the gains stay 0, which does no harm because routing reads them only in stereo.
    MixSetup setup{};
    if (stereo)
        setup.gains = panGainsFor(engine.pan);
    setup.stereo = stereo;
    setup.pingPong = stereo && engine.pingPong >= 0.5f;
    setup.separateMask = static_cast<uint32_t>(separateMask) & static_cast<uint32_t>(SoundEngine::slotMask);
    return setup;
}

void computeVoices(SoundEngine& engine, const VoiceBlock& block, VoiceOutputs& voices) noexcept
{
    constexpr int bassDrum = slotIndex(EngineSlot::bassDrum);
    constexpr int snare = slotIndex(EngineSlot::snare);
    constexpr int lowTom = slotIndex(EngineSlot::lowTom);
    constexpr int rimShot = slotIndex(EngineSlot::rimShot);
    constexpr int clap = slotIndex(EngineSlot::clap);
    int sounded[SoundEngine::slotCount];
    sounded[bassDrum] = renderDrumVoiceBlock(engine.drums[bassDrum], block, voices.samples[bassDrum]);
    sounded[snare] = renderDrumVoiceBlock(engine.drums[snare], block, voices.samples[snare]);
    static_assert(tomCount <= maxTomsAtOnce);
    const DrumVoiceSettings* tomSettings[tomCount];
    float* tomOutputs[tomCount];
    for (int tom = 0; tom < tomCount; ++tom)
    {
        tomSettings[tom] = &engine.drums[lowTom + tom].settings;
        tomOutputs[tom] = voices.samples[lowTom + tom];
    }
    // The toms are rendered in one call, which is given the sounded entries from the low tom's
    // slot onwards.
    renderTomVoiceBlocks(engine.toms, tomSettings, tomCount, block, tomOutputs, sounded + lowTom);
    sounded[rimShot] = renderRimShotBlock(engine.rimShot, block, voices.samples[rimShot]);
    sounded[clap] = renderClapBlock(engine.clap, block, voices.samples[clap]);
    renderSampleVoices(engine, block.frames, voices.samples, sounded);
    for (int player = 0; player < samplePlayerCount; ++player)
    {
        const int slot = slotForSamplePlayer(player);
        sounded[slot] = renderSamplePlayerBlock(engine.players[player], block.frames, voices.samples[slot]);
    }
    // A renderer's result above 0 sets its slot's bit. Routing reads samples only where the bit is
    // set, so buffers of silent slots may hold leftovers.
    voices.sounding = 0;
    for (int k = 0; k < SoundEngine::slotCount; ++k)
        if (sounded[k] > 0)
            voices.sounding |= 1u << k;
}

namespace
{
// The routing sums of one voice.
void addPanned(const float* s, float* left, float* right, float gainLeft, float gainRight, int n) noexcept
{
    forEachFrame(n, [&](auto i) {
        const auto v = load(s, i);
        store(left, i, load(left, i) + v * gainLeft);
        store(right, i, load(right, i) + v * gainRight);
    });
}

void addPlain(const float* s, float* left, int n) noexcept
{
    forEachFrame(n, [&](auto i) { store(left, i, load(left, i) + load(s, i)); });
}

void addSends(const float* s, float* reverb, float* delay, float reverbSend, float delaySend, int n) noexcept
{
    forEachFrame(n, [&](auto i) {
        const auto v = load(s, i);
        store(reverb, i, load(reverb, i) + v * reverbSend);
        store(delay, i, load(delay, i) + v * delaySend);
    });
}
} // namespace

void routeVoices(const SoundEngine& engine, const MixSetup& setup, const VoiceOutputs& voices, int frames, float* slots,
                 BlockSums& sums) noexcept
{
    // The sums arrive uninitialized and the routing only adds to them, so all four are cleared,
    // the right one in mono too.
    std::fill(sums.left, sums.left + frames, 0.0f);
    std::fill(sums.right, sums.right + frames, 0.0f);
    std::fill(sums.reverbSend, sums.reverbSend + frames, 0.0f);
    std::fill(sums.delaySend, sums.delaySend + frames, 0.0f);
    // Float addition depends on order, so a different voice order could change the last bits of
    // the sums.
    for (const int k : voiceOrder)
    {
        const bool separate = ((setup.separateMask >> k) & 1u) != 0;
        if (((voices.sounding >> k) & 1u) == 0)
        {
            // A silent separate voice still needs zeros here, since mixBlock later scales whatever
            // its entries hold. Entries are interleaved by frame: slot 7 of frame 2 is at 2 * 11 +
            // 7 = 29.
            if (separate)
                for (int i = 0; i < frames; ++i)
                    slots[i * SoundEngine::slotCount + k] = 0.0f;
            continue;
        }
        const float* const s = voices.samples[k];
        if (separate)
            for (int i = 0; i < frames; ++i)
                slots[i * SoundEngine::slotCount + k] = s[i];
        else if (setup.stereo)
            addPanned(s, sums.left, sums.right, setup.gains.left[k], setup.gains.right[k], frames);
        else
            addPlain(s, sums.left, frames);
        // The sends take the voice before panning, and separate voices feed them too, so their
        // reverb and delay remain in the main mix.
        addSends(s, sums.reverbSend, sums.delaySend, engine.reverbSend[k], engine.delaySend[k], frames);
    }
}

void mixBlock(SoundEngine& engine, const MixSetup& setup, const VoiceOutputs& voices, int frames, float* slots,
              float* outL, float* outR) noexcept
{
    BlockSums sums;
    routeVoices(engine, setup, voices, frames, slots, sums);

    if (setup.stereo)
        addReverbPairBlock(engine.reverbLeft, engine.reverbRight, sums.reverbSend, sums.left, sums.right, frames);
    else
        addReverbBlock(engine.reverbLeft, sums.reverbSend, sums.left, frames);

    processDelayBlock(engine.delay, sums.delaySend, setup.pingPong, setup.stereo, sums.left, sums.right, frames,
                      engine.sampleRate);
    // Runs after reverb and delay so that it shapes the complete mix; a null right channel selects
    // mono processing.
    processMasterBlock(engine.master, sums.left, setup.stereo ? sums.right : nullptr, frames);

    std::copy(sums.left, sums.left + frames, outL);
    if (setup.stereo && outR != nullptr)
        std::copy(sums.right, sums.right + frames, outR);

    if (slots != nullptr)
        for (int i = 0; i < frames; ++i)
            for (int k = 0; k < SoundEngine::slotCount; ++k)
            {
                float& entry = slots[i * SoundEngine::slotCount + k];
                // Separate voices get the master volume but neither its distortion nor its
                // compressor. The other entries were not written by the routing, so they are
                // zeroed here.
                entry = ((setup.separateMask >> k) & 1u) ? entry * engine.master.volume : 0.0f;
            }
}

namespace
{
VoiceOutputs oneFrame(const float (&voices)[SoundEngine::slotCount])
{
    VoiceOutputs outputs{};
    for (int k = 0; k < SoundEngine::slotCount; ++k)
    {
        outputs.samples[k][0] = voices[k];
        // Every slot is marked as sounding, even at value 0, so each one takes the full routing
        // path.
        outputs.sounding |= 1u << k;
    }
    return outputs;
}
} // namespace

FrameSums routeVoices(const SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
                      float* slotFrame) noexcept
{
    BlockSums sums;
    routeVoices(engine, setup, oneFrame(voices), 1, slotFrame, sums);
    return {sums.left[0], sums.right[0], sums.reverbSend[0], sums.delaySend[0]};
}

void mixFrame(SoundEngine& engine, const MixSetup& setup, const float (&voices)[SoundEngine::slotCount],
              float* slotFrame, float& outL, float* outR) noexcept
{
    mixBlock(engine, setup, oneFrame(voices), 1, slotFrame, &outL, outR);
}
} // namespace marrow
