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
    player.sound = {};
    player.endsWithSound = false;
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

void startSamplePlayer(SamplePlayer& player, float gain, float sampleRate, SampleRange userSample) noexcept
{
    const float decay = player.settings.decay;
    startGlide(player.envelope, gain * player.settings.volume, silenceFloor, decay, sampleRate);
    player.endsWithSound = !userSample.isEmpty();
    player.sound = player.endsWithSound ? userSample : SampleRange{player.data, 0, player.length};
    player.position = static_cast<double>(player.sound.start);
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
    if (player.position < 0.0 || player.sound.data == nullptr)
        return 0;
    int n = takeLifeFrames(player.life, frames);
    if (n == 0)
        return 0;

    // The sample, read with linear interpolation; silence after its end, or
    // the end of the hit for a user's sample.
    const float pitch = player.settings.pitch;
    const double step = pitch > 0.0f ? static_cast<double>(pitch) : 1.0;
    const int read = readSampleFrames(player.sound, player.position, step, out, n);
    if (read < n && player.endsWithSound)
    {
        player.life = 0.0;
        n = read;
        if (n == 0)
            return 0;
    }
    std::fill(out + read, out + n, 0.0f);

    float envelope[maxBlockFrames];
    rampBlock(player.envelope, envelope, n);
    forEachFrame(n, [&](auto i) { store(out, i, load(out, i) * load(envelope, i)); });

    const float drive = player.settings.drive;
    if (drive > driveThreshold)
    {
        forEachFrame(n, [&](auto i) { store(out, i, load(out, i) * (0.5f * drive + 1.0f)); });
        shapeBlock(out, n, drive, player.settings.distType, player.shaper);
    }
    std::fill(out + n, out + frames, 0.0f);
    return n;
}

const float* soundingData(const SamplePlayer& player) noexcept
{
    return player.life > 0.0 && player.position >= 0.0 ? player.sound.data : nullptr;
}
} // namespace marrow
