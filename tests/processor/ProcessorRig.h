#pragma once

#include "processor/OrvikProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace proctest
{
// The embedded recordings, decoded once for the whole suite.
inline const marrow::SharedSampleSet& embeddedSamples()
{
    static const marrow::SharedSampleSet samples = marrow::loadEmbeddedSampleSet();
    return samples;
}

// A MIDI message due at a frame of the rendered timeline.
struct TimedMidi
{
    std::int64_t frame;
    juce::MidiMessage message;
};

inline TimedMidi noteOn(std::int64_t frame, int channel, int note, int velocity)
{
    return {frame, juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity))};
}

inline TimedMidi allSoundOff(std::int64_t frame)
{
    return {frame, juce::MidiMessage::allSoundOff(1)};
}

// A prepared processor driven like the host drives it: blocks of a fixed
// size, MIDI placed at its frame inside the block it falls in, and every
// block's output appended to `left` and `right` (`right` stays empty for a
// one-channel buffer).
struct ProcessorRig
{
    explicit ProcessorRig(double sampleRate = 48000.0, int channels = 2, int blockSize = 512,
                          marrow::OrvikProcessor::Instance instance = marrow::OrvikProcessor::Instance::privateCopy)
        : processor(std::make_unique<marrow::OrvikProcessor>(embeddedSamples(), instance)),
          channels(channels),
          blockSize(blockSize),
          sampleRate(sampleRate)
    {
        processor->prepareToPlay(sampleRate, blockSize);
    }

    marrow::OrvikProcessor& operator*() { return *processor; }
    marrow::OrvikProcessor* operator->() { return processor.get(); }

    // Sets a parameter by its plain value (position, option index, 0/1).
    void set(const std::string& id, float plainValue)
    {
        auto* parameter = processor->parameters().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    }

    // A pattern that plays the given steps of one lane (engine slot) at rate 3.
    void playSteps(int slot, std::uint64_t steps, double bpm = 120.0)
    {
        processor->editPattern(
            [&](marrow::Pattern& pattern) { pattern.steps[static_cast<std::size_t>(slot)] = steps; });
        processor->editSettings([&](marrow::SequencerSettings& settings) { settings.bpm = bpm; });
        processor->play();
    }

    // Renders `frames` frames from where the timeline stands.
    void render(std::int64_t frames, const std::vector<TimedMidi>& midi = {})
    {
        juce::AudioBuffer<float> buffer(channels, blockSize);
        juce::MidiBuffer events;
        const std::int64_t end = rendered + frames;
        while (rendered < end)
        {
            const int n = static_cast<int>(std::min<std::int64_t>(blockSize, end - rendered));
            buffer.setSize(channels, n, false, false, true);
            events.clear();
            for (const auto& item : midi)
                if (item.frame >= rendered && item.frame < rendered + n)
                    events.addEvent(item.message, static_cast<int>(item.frame - rendered));
            processor->processBlock(buffer, events);
            EXPECT_TRUE(events.isEmpty());
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
            if (channels > 1)
                right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
            rendered += n;
        }
    }

    std::unique_ptr<marrow::OrvikProcessor> processor;
    int channels;
    int blockSize;
    double sampleRate;
    std::int64_t rendered = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// Largest absolute sample of a stretch of output.
inline float peakOf(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// First frame at which two renderings differ, or -1 when they are equal.
inline std::int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<std::int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<std::int64_t>(n);
}

// First frame whose absolute value exceeds a threshold, or -1.
inline std::int64_t firstSound(const std::vector<float>& samples, float threshold = 0.0f)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold)
            return static_cast<std::int64_t>(i);
    return -1;
}
} // namespace proctest
