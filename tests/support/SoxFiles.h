#pragma once

// Sound files written by sox (Debian's sox with libsox-fmt-mp3), so that the
// files Tavro reads in its tests come from another program.

#include "support/ChildRun.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tavrotest
{
// Runs sox with the arguments; true when it wrote what it was asked to.
inline bool runSox(const juce::StringArray& arguments)
{
    juce::StringArray command{"sox"};
    command.addArray(arguments);
    juce::ChildProcess sox;
    if (!sox.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto run = runToEnd(sox);
    EXPECT_EQ(run.status, 0) << command.joinIntoString(" ") << "\n" << run.output;
    return run.status == 0;
}

// A tone: `leadMs` of silence, then a sine of `hz` for `toneSeconds`, at
// amplitude 0.5, in `file` (its extension names the format), at `rate` with
// `channels` channels (every channel the same) and `options` before the
// file name (such as "-b", "24").
inline bool writeTone(const juce::File& file, int rate, int channels, double hz, double toneSeconds, double leadMs,
                      const juce::StringArray& options = {})
{
    juce::StringArray arguments{"-n", "-r", juce::String(rate), "-c", juce::String(channels)};
    arguments.addArray(options);
    arguments.addArray({file.getFullPathName(), "synth", juce::String(toneSeconds), "sine", juce::String(hz), "vol",
                        "0.5", "pad", juce::String(leadMs / 1000.0)});
    return runSox(arguments);
}

// Upward zero crossings of frames at 44100 Hz between two frames, linearly
// interpolated, and the mean frequency they give.
inline double frequencyBetween(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::vector<double> at;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, x.size()); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            at.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (at.size() < 2)
        return 0.0;
    return static_cast<double>(at.size() - 1) * 44100.0 / (at.back() - at.front());
}

// The first frame louder than `threshold`, or -1.
inline long onsetIn(const std::vector<float>& x, float threshold = 0.05f)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

// The magnitude of one frequency over frames at 44100 Hz (Goertzel).
inline double levelOf(const std::vector<float>& x, double hz)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 44100.0);
    double s1 = 0.0, s2 = 0.0;
    for (const float sample : x)
    {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / static_cast<double>(x.size());
}
} // namespace tavrotest
