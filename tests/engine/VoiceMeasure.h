#pragma once

// Renders single voices through the whole engine and measures what came out:
// zero crossings, frequencies, phases, where two renders part, where a sound
// ends, the level of one frequency.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

namespace marrow
{
inline constexpr double engineRate = 44100.0;

inline int framesIn(double ms)
{
    return static_cast<int>(ms * engineRate / 1000.0);
}

// An engine whose separate outputs carry the voices unscaled (`volume` 1).
inline std::unique_ptr<SoundEngine>
makeVoiceEngine(std::initializer_list<std::pair<std::string_view, float>> settings = {})
{
    auto engine = makeEngine();
    SoundEngine::setParameter(*engine, "volume", 1.0f);
    for (const auto& [key, value] : settings)
        EXPECT_TRUE(SoundEngine::setParameter(*engine, key, value)) << key;
    return engine;
}

// The slot's own output for the next `frames` frames (its separate output,
// so neither pan, effects nor the master section touch it).
inline std::vector<float> renderSlot(SoundEngine& engine, int slot, int frames)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames));
    constexpr int block = 256;
    std::vector<float> left(block), right(block), slots(block * SoundEngine::slotCount);
    for (int done = 0; done < frames; done += block)
    {
        const int n = std::min(block, frames - done);
        SoundEngine::render(engine, left.data(), right.data(), slots.data(), 1 << slot, n);
        for (int i = 0; i < n; ++i)
            out.push_back(slots[static_cast<size_t>(i * SoundEngine::slotCount + slot)]);
    }
    return out;
}

// Triggers a slot at full velocity and renders it.
inline std::vector<float> playSlot(SoundEngine& engine, int slot, int frames, int velocity = 127)
{
    SoundEngine::trigger(engine, slot, velocity, 1.0f);
    return renderSlot(engine, slot, frames);
}

// Upward zero crossings between two times, in frames, interpolated linearly
// between the samples on either side.
inline std::vector<double> upwardCrossings(const std::vector<float>& x, double fromMs, double toMs)
{
    std::vector<double> at;
    const size_t first = static_cast<size_t>(std::max(1, framesIn(fromMs)));
    const size_t last = std::min(x.size(), static_cast<size_t>(framesIn(toMs)));
    for (size_t i = first; i < last; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            at.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    return at;
}

// Mean frequency over whole cycles from the first to the last crossing, Hz.
inline double frequencyOf(const std::vector<double>& crossings)
{
    if (crossings.size() < 2)
        return 0.0;
    return static_cast<double>(crossings.size() - 1) * engineRate / (crossings.back() - crossings.front());
}

// Where in its cycle a wave of frequency f sits at the first crossing: the
// fractional part of f x time, 0..1.
inline double phaseAt(const std::vector<double>& crossings, double frequency)
{
    const double cycles = frequency * crossings.front() / engineRate;
    return cycles - std::floor(cycles);
}

// Distance between two phases on the circle, 0..0.5 cycles.
inline double phaseDistance(double a, double b)
{
    const double d = std::fabs(a - b) - std::floor(std::fabs(a - b));
    return std::min(d, 1.0 - d);
}

// First frame where two renders differ, or -1.
inline int firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return a.size() == b.size() ? -1 : static_cast<int>(n);
}

// Number of frames up to and including the last non-zero one.
inline int soundingFrames(const std::vector<float>& x)
{
    for (size_t i = x.size(); i > 0; --i)
        if (x[i - 1] != 0.0f)
            return static_cast<int>(i);
    return 0;
}

inline float peakOf(const std::vector<float>& x, double fromMs, double toMs)
{
    float peak = 0.0f;
    const size_t last = std::min(x.size(), static_cast<size_t>(framesIn(toMs)));
    for (size_t i = static_cast<size_t>(framesIn(fromMs)); i < last; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// Magnitude of one frequency over the whole render (Goertzel).
inline double levelAt(const std::vector<float>& x, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / engineRate);
    double s1 = 0.0, s2 = 0.0;
    for (const float sample : x)
    {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

// Magnitude of one frequency between two times, through a Hann window.
inline double levelAt(const std::vector<float>& x, double fromMs, double toMs, double frequency)
{
    const auto first = static_cast<size_t>(framesIn(fromMs));
    const auto last = std::min(x.size(), static_cast<size_t>(framesIn(toMs)));
    std::vector<float> windowed(x.begin() + static_cast<ptrdiff_t>(first), x.begin() + static_cast<ptrdiff_t>(last));
    for (size_t i = 0; i < windowed.size(); ++i)
        windowed[i] *= static_cast<float>(
            0.5
            - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(windowed.size())));
    return levelAt(windowed, frequency);
}

// The frequency with the highest level in a band, searched in 0.5 Hz steps.
inline double strongestIn(const std::vector<float>& x, double lowHz, double highHz)
{
    double best = lowHz, bestLevel = -1.0;
    for (double f = lowHz; f <= highHz; f += 0.5)
        if (const double level = levelAt(x, f); level > bestLevel)
        {
            bestLevel = level;
            best = f;
        }
    return best;
}
} // namespace marrow
