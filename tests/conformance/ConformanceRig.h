#pragma once

#include "processor/OrvikProcessor.h"
#include "realtime/AudioThreadProbe.h"
#include "sequencer/BusyPattern.h"
#include "support/BusySound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace conformance
{
// The embedded recordings, decoded once for the whole suite.
inline const marrow::SharedSampleSet& samples()
{
    static const marrow::SharedSampleSet set = marrow::loadEmbeddedSampleSet();
    return set;
}

inline std::unique_ptr<marrow::OrvikProcessor> makeProcessor()
{
    return std::make_unique<marrow::OrvikProcessor>(samples());
}

inline constexpr int largestBlock = 4096;

// How a run is cut into blocks: the size of the next block, given its index.
using BlockPlan = std::function<int(int)>;

inline BlockPlan fixedBlocks(int size)
{
    return [size](int) { return size; };
}

// Sizes drawn from 1..4096 with a seed of their own, a new size every block.
inline BlockPlan varyingBlocks(std::uint32_t seed)
{
    auto sizes = std::make_shared<std::vector<int>>();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, largestBlock);
    // Small sizes are where splitting bugs hide: favour them one draw in three.
    std::uniform_int_distribution<int> small(1, 16);
    for (int i = 0; i < 200000; ++i)
        sizes->push_back(i % 3 == 0 ? small(random) : size(random));
    return [sizes](int block) { return (*sizes)[static_cast<std::size_t>(block) % sizes->size()]; };
}

// What a run produced, with what the audio thread did while producing it.
struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
    long allocations = 0;
    long locks = 0;
    long frees = 0;
    std::int64_t firstNonFinite = -1;

    float peak() const
    {
        float p = 0.0f;
        for (const auto* channel : {&left, &right})
            for (const float v : *channel)
                p = std::max(p, std::abs(v));
        return p;
    }
};

// Renders `frames` frames cut as `plan` says. The buffer is sized for the
// largest block before the run and its contents are garbage before every
// block, as a host's may be. Allocations and locks are counted inside
// processBlock only; `between`, when given, runs before every block on the
// same thread, as the host's other work would.
inline Rendered render(marrow::OrvikProcessor& processor, std::int64_t frames, const BlockPlan& plan,
                       const std::function<void(int block)>& between = {})
{
    Rendered out;
    out.left.reserve(static_cast<std::size_t>(frames));
    out.right.reserve(static_cast<std::size_t>(frames));
    juce::AudioBuffer<float> buffer(2, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    std::int64_t done = 0;
    for (int block = 0; done < frames; ++block)
    {
        const int n = static_cast<int>(std::min<std::int64_t>(plan(block), frames - done));
        buffer.setSize(2, n, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            std::fill_n(buffer.getWritePointer(channel), n, 0.25f);
        if (between)
            between(block);
        const auto before = rttest::countsOfThisThread();
        processor.processBlock(buffer, midi);
        const auto after = rttest::countsOfThisThread();
        out.allocations += after.allocations - before.allocations;
        out.locks += after.locks - before.locks;
        out.frees += after.frees - before.frees;
        for (int i = 0; i < n; ++i)
        {
            const float l = buffer.getSample(0, i);
            const float r = buffer.getSample(1, i);
            if (out.firstNonFinite < 0 && !(std::isfinite(l) && std::isfinite(r)))
                out.firstNonFinite = done + i;
            out.left.push_back(l);
            out.right.push_back(r);
        }
        done += n;
    }
    return out;
}

// First frame at which two renderings differ on either channel, or -1.
inline std::int64_t firstDifference(const Rendered& a, const Rendered& b)
{
    const std::size_t n = std::min(a.left.size(), b.left.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return static_cast<std::int64_t>(i);
    return a.left.size() == b.left.size() ? -1 : static_cast<std::int64_t>(n);
}

// A checksum of the output's exact bits (FNV-1a over both channels).
inline std::uint64_t checksum(const Rendered& r)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&hash](const std::vector<float>& samples) {
        for (const float v : samples)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xFFu;
                hash *= 0x100000001b3ull;
            }
        }
    };
    add(r.left);
    add(r.right);
    return hash;
}

inline void setPlain(marrow::OrvikProcessor& processor, const std::string& id, float plainValue)
{
    if (auto* parameter = processor.parameters().getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

// A bank whose current slot holds a busy pattern, with settings of the same
// seed and no solos.
inline marrow::SequencerContent busyContent(std::uint64_t seed)
{
    marrow::SequencerContent content;
    content.currentPattern() = seqtest::busyPattern(seed);
    content.settings = seqtest::busySettings(seed);
    content.settings.solos = 0;
    return content;
}

// Every effect and path switched on and a busy pattern on every lane,
// playing. The pattern's tempo is fast so that a short run holds many steps.
inline void makeBusy(marrow::OrvikProcessor& processor, std::uint64_t seed = 140)
{
    proctest::switchOnEverything(processor, 2.0f);
    processor.replaceSequencer(busyContent(seed));
    processor.play();
}

// Every parameter at a value drawn from its whole range; `extremes` draws
// only its ends. Mutes are left off so that something sounds.
inline void randomiseParameters(marrow::OrvikProcessor& processor, std::mt19937& random, bool extremes)
{
    std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        if (withId != nullptr && withId->paramID.startsWith("mute_"))
            continue;
        const float value = extremes ? static_cast<float>(random() & 1u) : anywhere(random);
        parameter->setValueNotifyingHost(value);
    }
}
} // namespace conformance
