/*
 * Plays an installed sample under a decaying envelope, with optional drive. Two clocks run side by
 * side: `position` moves through the sample at the pitch rate, while the envelope and life count
 * engine frames. Starting a hit resets both, a choke replaces only the envelope and life, and
 * rendering carries them from block to block.
 */
#include "engine/SamplePlayer.h"

#include <algorithm>
#include <array>

namespace marrow
{
namespace
{
// Initial `decay` (ms) and `volume` per player: open hat, ride, crash, closed hat.
constexpr std::array<float, samplePlayerCount> initialDecay{450.0f, 1800.0f, 1800.0f, 110.0f};
constexpr std::array<float, samplePlayerCount> initialVolume{0.85f, 0.45f, 0.5f, 0.95f};
constexpr float initialDecayClosed = 110.0f;
constexpr float initialPitch = 1.0f;
constexpr float initialDrive = 0.85f;

// A choked hat fades out over 3 ms and stops after 6 ms.
constexpr float chokeFadeMs = 3.0f;
constexpr double chokeLifeSeconds = 0.006;
// Below this drive the drive stage is bypassed.
constexpr float driveThreshold = 0.25f;
} // namespace

void initSamplePlayer(SamplePlayer& player, int index) noexcept
{
    const auto i = static_cast<size_t>(index);
    player.settings = {initialDecay[i], initialDecayClosed, initialVolume[i], initialPitch, initialDrive, 0.0f};
    player.data = nullptr;
    player.length = 0;
    player.position = -1.0;
}

// Both fields are normalised together, so rendering needs to test only the pointer. `position` is
// kept: a sounding hit carries on at the same place in the new sample, or in silence if that one
// is shorter.
void installSample(SamplePlayer& player, const float* data, int32_t length) noexcept
{
    const bool usable = data != nullptr && length > 0;
    player.data = usable ? data : nullptr;
    player.length = usable ? length : 0;
}

void startSamplePlayer(SamplePlayer& player, float gain, float sampleRate) noexcept
{
    const float decay = player.settings.decay;
    // Gain and volume go into the envelope, ahead of the drive stage, so a harder hit is also
    // distorted more.
    startGlide(player.envelope, gain * player.settings.volume, silenceFloor, decay, sampleRate);
    player.position = 0.0;
    // A decay of 0 ms or less gives no life at all: the hit is silent.
    player.life = framesForMs(decay, sampleRate);
}

void chokeSamplePlayer(SamplePlayer& player, float sampleRate) noexcept
{
    // The fade starts from the envelope's current value, so the level does not jump. `position` is
    // left alone, so a player still at -1 stays silent.
    startGlide(player.envelope, player.envelope.value, silenceFloor, chokeFadeMs, sampleRate);
    player.life = chokeLifeSeconds * static_cast<double>(sampleRate);
}

int renderSamplePlayerBlock(SamplePlayer& player, int frames, float* out) noexcept
{
    // This comes before any use of `life`, which initialisation does not set.
    if (player.position < 0.0 || player.data == nullptr)
        return 0;
    const int n = takeLifeFrames(player.life, frames);
    if (n == 0)
        return 0;

    // The sample, read with linear interpolation; silence after its end.
    const float pitch = player.settings.pitch;
    // A pitch of zero or below plays at normal speed, so the position never stalls or runs
    // backwards to a negative index.
    const double step = pitch > 0.0f ? static_cast<double>(pitch) : 1.0;
    const double length = static_cast<double>(player.length);
    double position = player.position;
    for (int i = 0; i < n; ++i)
    {
        float s = 0.0f;
        // The position stops advancing once past the end, which keeps the index cast in range
        // however long the hit lasts.
        if (position < length)
        {
            const auto k = static_cast<int32_t>(position);
            const float s0 = player.data[k];
            const float s1 = k + 1 < player.length ? player.data[k + 1] : 0.0f;
            // At position 2.25, between samples 0.4 and 0.8, this gives 0.4 + 0.25 * 0.4 = 0.5.
            // The last frame blends towards 0.
            s = s0 + static_cast<float>(position - static_cast<double>(k)) * (s1 - s0);
            position += step;
        }
        out[i] = s;
    }
    player.position = position;

    float envelope[maxBlockFrames];
    rampBlock(player.envelope, envelope, n);
    forEachFrame(n, [&](auto i) { store(out, i, load(out, i) * load(envelope, i)); });

    const float drive = player.settings.drive;
    if (drive > driveThreshold)
    {
        // The initial drive of 0.85 gives a pre-gain of 1.425.
        forEachFrame(n, [&](auto i) { store(out, i, load(out, i) * (0.5f * drive + 1.0f)); });
        shapeBlock(out, n, drive, player.settings.distType, player.shaper);
    }
    std::fill(out + n, out + frames, 0.0f);
    return n;
}
} // namespace marrow
