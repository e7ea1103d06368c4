#pragma once

// A bank of sixteen full patterns, every step of every lane (and fill row)
// on, with or without step details of every kind on each (a chance, a
// condition, a ratchet, a timing and sixteen locks), for measuring what the
// details cost the state and the page.

#include "processor/OrvikProcessor.h"
#include "sequencer/StepDetails.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace benchtools
{
inline marrow::Pattern fullPattern(std::uint64_t seed, bool details)
{
    marrow::Pattern p;
    const auto fill = [seed](marrow::StepDetail& d, std::size_t step) {
        d.probability = static_cast<std::uint8_t>((seed + step) % 100);
        d.condition = marrow::ratioCondition(1 + static_cast<int>(step % 4), 4);
        d.ratchet = marrow::ratchetCode(2, marrow::RatchetRamp::rising);
        d.timing = static_cast<std::int8_t>(static_cast<int>((seed + step) % 25) - 12);
        for (std::size_t i = 0; i < d.locks.size(); ++i)
            d.locks[i] = static_cast<std::uint8_t>((seed + step + i) % 128);
    };
    for (std::size_t lane = 0; lane < static_cast<std::size_t>(marrow::laneCount); ++lane)
    {
        p.steps[lane] = ~std::uint64_t{0};
        p.length[lane] = 64;
        p.fill[lane] = 0xFFFF;
        for (std::size_t s = 0; s < marrow::maxSteps; ++s)
            p.vel[lane][s] = static_cast<std::uint8_t>(1 + (seed + s) % 127);
        if (!details)
            continue;
        for (std::size_t s = 0; s < p.details[lane].size(); ++s)
            fill(p.details[lane][s], s);
        for (std::size_t s = 0; s < p.fillDetails[lane].size(); ++s)
            fill(p.fillDetails[lane][s], s + lane);
    }
    return p;
}

inline std::unique_ptr<marrow::OrvikProcessor> fullBank(bool details)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet());
    for (int slot = 0; slot < marrow::bankSize; ++slot)
        processor->sequencerStore().putSlot(slot, fullPattern(static_cast<std::uint64_t>(slot), details), "");
    processor->editSettings([](marrow::SequencerSettings& s) { s.seed = 0x0123456789abcdefull; });
    return processor;
}

} // namespace benchtools
