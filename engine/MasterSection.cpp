#include "engine/MasterSection.h"

#include "engine/FrameLanes.h"
#include "engine/MathBlocks.h"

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
// Frames the section works on at once.
constexpr int maxMasterBlock = 64;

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

// Advances the detector and the smoothed gain over a block of peak levels
// peak[i] and turns each into the linear gain to apply, make-up included.
// The detector attacks at once and releases over 35 ms; the gain moves
// towards its target over 3 ms when reducing further and 120 ms when
// recovering.
void compressorGains(MasterSection& master, float amount, float* peak, int n)
{
    float levelDb[maxMasterBlock];
    for (int i = 0; i < n; ++i)
    {
        const float x = peak[i];
        master.envelope = x > master.envelope ? x : master.envelope * master.detectorRelease;
        peak[i] = master.envelope;
    }
    log10Block(peak, levelDb, n);
    const float thresholdDb = 10.0f - 18.0f * amount;
    const float ratio = 2.0f + 3.0f * amount;
    const float makeUpDb = 6.6f * amount * amount + 2.2f * amount;
    for (int i = 0; i < n; ++i)
    {
        const float level = peak[i] > 1e-9f ? 20.0f * levelDb[i] : -120.0f;
        const float target = targetReduction(level, thresholdDb, ratio);
        const float k = target < master.gainDb ? master.gainAttack : master.gainRelease;
        master.gainDb = target + (master.gainDb - target) * k;
        peak[i] = (master.gainDb + makeUpDb) / 20.0f;
    }
    exp10Block(peak, peak, n);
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

void processMasterBlock(MasterSection& master, float* left, float* right, int n) noexcept
{
    for (int done = 0; done < n; done += maxMasterBlock)
    {
        const int m = std::min(n - done, maxMasterBlock);
        float* const l = left + done;
        float* const r = right != nullptr ? right + done : nullptr;
        if (master.dist >= 0.5f)
        {
            // The drive scales the input and the curve alike, so the
            // effective input gain grows with its square; 0.7 trims the
            // louder result.
            const float drive = master.drive;
            const float type = master.dist - 1.0f;
            forEachFrame(m, [&](auto i) { store(l, i, load(l, i) * drive); });
            shapeBlock(l, m, drive, type, master.left);
            forEachFrame(m, [&](auto i) { store(l, i, 0.7f * load(l, i)); });
            if (r != nullptr)
            {
                forEachFrame(m, [&](auto i) { store(r, i, load(r, i) * drive); });
                shapeBlock(r, m, drive, type, master.right);
                forEachFrame(m, [&](auto i) { store(r, i, 0.7f * load(r, i)); });
            }
        }

        const float amount = master.comp;
        if (amount > compressorOffBelow)
        {
            float factor[maxMasterBlock];
            // The peak of the frame: max(|L|, |R|) in stereo, as std::max
            // picks it.
            if (r != nullptr)
                forEachFrame(m, [&](auto i) {
                    const auto a = magnitudeOf(load(l, i));
                    const auto b = magnitudeOf(load(r, i));
                    store(factor, i, choose(a < b, b, a));
                });
            else
                forEachFrame(m, [&](auto i) { store(factor, i, magnitudeOf(load(l, i))); });
            compressorGains(master, amount, factor, m);
            forEachFrame(m, [&](auto i) { store(l, i, load(l, i) * load(factor, i)); });
            if (r != nullptr)
                forEachFrame(m, [&](auto i) { store(r, i, load(r, i) * load(factor, i)); });
        }

        forEachFrame(m, [&](auto i) { store(l, i, load(l, i) * master.volume); });
        if (r != nullptr)
            forEachFrame(m, [&](auto i) { store(r, i, load(r, i) * master.volume); });
    }
}

void processMaster(MasterSection& master, float& left, float* right) noexcept
{
    processMasterBlock(master, &left, right, 1);
}
} // namespace marrow
