#include "engine/MasterSection.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
namespace
{
float smoothing(float sampleRate, double seconds)
{
    return static_cast<float>(std::exp(-1.0 / (static_cast<double>(sampleRate) * seconds)));
}

// Amounts up to this leave the compressor off, its detector and gain frozen.
constexpr float compressorOffBelow = 0.001f;
// Half the width of the soft knee, dB.
constexpr float kneeHalfWidth = 3.0f;

// Gain reduction (dB, <= 0) the curve asks for at a detector level, for a
// threshold and ratio, with a 6 dB soft knee around the threshold.
float targetReduction(float levelDb, float thresholdDb, float ratio)
{
    const float over = levelDb - thresholdDb;
    const float slope = 1.0f - 1.0f / ratio;
    if (over >= kneeHalfWidth)
        return -over * slope;
    if (over > -kneeHalfWidth)
        return -(over + kneeHalfWidth) * (over + kneeHalfWidth) / 12.0f * slope;
    return 0.0f;
}

// Advances the detector and the smoothed gain by one frame of peak level x
// and returns the linear gain to apply, make-up included. The detector
// attacks at once and releases over 35 ms; the gain moves towards its target
// over 3 ms when reducing further and 120 ms when recovering.
float compressorGain(MasterSection& master, float amount, float x)
{
    master.envelope = x > master.envelope ? x : master.envelope * master.detectorRelease;
    const float levelDb = master.envelope > 1e-9f ? 20.0f * std::log10(master.envelope) : -120.0f;
    const float thresholdDb = 10.0f - 18.0f * amount;
    const float ratio = 2.0f + 3.0f * amount;
    const float target = targetReduction(levelDb, thresholdDb, ratio);
    const float k = target < master.gainDb ? master.gainAttack : master.gainRelease;
    master.gainDb = target + (master.gainDb - target) * k;
    const float makeUpDb = 6.6f * amount * amount + 2.2f * amount;
    return std::pow(10.0f, (master.gainDb + makeUpDb) / 20.0f);
}
} // namespace

void initMasterSection(MasterSection& master, float sampleRate) noexcept
{
    master.drive = 2.0f;
    master.dist = 0.0f;
    master.comp = 0.0f;
    master.volume = 0.35f;
    master.left = {};
    master.right = {};
    master.gainDb = 0.0f;
    master.envelope = 0.0f;
    master.detectorRelease = smoothing(sampleRate, 0.035);
    master.gainAttack = smoothing(sampleRate, 0.003);
    master.gainRelease = smoothing(sampleRate, 0.12);
}

void processMaster(MasterSection& master, float& left, float* right) noexcept
{
    if (master.dist >= 0.5f)
    {
        // The drive scales the input and the curve alike, so the effective
        // input gain grows with its square; 0.7 trims the louder result.
        const float drive = master.drive;
        const float type = master.dist - 1.0f;
        left = 0.7f * shape(left * drive, drive, type, master.left);
        if (right != nullptr)
            *right = 0.7f * shape(*right * drive, drive, type, master.right);
    }

    const float amount = master.comp;
    if (amount > compressorOffBelow)
    {
        const float factor = compressorGain(
            master, amount, right != nullptr ? std::max(std::fabs(left), std::fabs(*right)) : std::fabs(left));
        left *= factor;
        if (right != nullptr)
            *right *= factor;
    }

    left *= master.volume;
    if (right != nullptr)
        *right *= master.volume;
}
} // namespace marrow
