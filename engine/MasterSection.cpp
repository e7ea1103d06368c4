#include "engine/MasterSection.h"

#include <cmath>

namespace marrow
{
namespace
{
float smoothing(float sampleRate, double seconds)
{
    return static_cast<float>(std::exp(-1.0 / (static_cast<double>(sampleRate) * seconds)));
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
    // The distortion stage and the compressor are not in yet; the volume is.
    left *= master.volume;
    if (right != nullptr)
        *right *= master.volume;
}
} // namespace marrow
