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
    // Sample playback is not in yet: a trigger starts no sound.
}

void chokeSamplePlayer(SamplePlayer& player, float sampleRate) noexcept
{
    // Fades the player out once sample playback is in.
}

float stepSamplePlayer(SamplePlayer& player) noexcept
{
    if (player.life <= 0.0 || player.position < 0.0 || player.data == nullptr)
        return 0.0f;
    player.life -= 1.0;
    return 0.0f;
}
} // namespace marrow
