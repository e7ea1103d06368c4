#include "engine/SamplePlayer.h"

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

void installSample(SamplePlayer& player, const float* data, int32_t length) noexcept
{
    const bool usable = data != nullptr && length > 0;
    player.data = usable ? data : nullptr;
    player.length = usable ? length : 0;
}

void startSamplePlayer(SamplePlayer& player, float gain, float sampleRate) noexcept
{
    const float decay = player.settings.decay;
    startGlide(player.envelope, gain * player.settings.volume, silenceFloor, decay, sampleRate);
    player.position = 0.0;
    // A decay of 0 ms or less gives no life at all: the hit is silent.
    player.life = framesForMs(decay, sampleRate);
}

void chokeSamplePlayer(SamplePlayer& player, float sampleRate) noexcept
{
    startGlide(player.envelope, player.envelope.value, silenceFloor, chokeFadeMs, sampleRate);
    player.life = chokeLifeSeconds * static_cast<double>(sampleRate);
}

float stepSamplePlayer(SamplePlayer& player) noexcept
{
    if (player.position < 0.0 || player.data == nullptr || !takeLifeFrame(player.life))
        return 0.0f;

    float s = 0.0f;
    if (player.position < static_cast<double>(player.length))
    {
        const auto i = static_cast<int32_t>(player.position);
        const float s0 = player.data[i];
        const float s1 = i + 1 < player.length ? player.data[i + 1] : 0.0f;
        s = s0 + static_cast<float>(player.position - static_cast<double>(i)) * (s1 - s0);
        const float pitch = player.settings.pitch;
        player.position += pitch > 0.0f ? static_cast<double>(pitch) : 1.0;
    }

    s *= stepRamp(player.envelope);

    const float drive = player.settings.drive;
    if (drive > driveThreshold)
        s = shape(s * (0.5f * drive + 1.0f), drive, player.settings.distType, player.shaper);
    return s;
}
} // namespace marrow
