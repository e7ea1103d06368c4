#pragma once

#include "processor/OrvikProcessor.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace plainbeat
{
// A plain beat as a new user clicks it in: bass drum on every beat, snare on
// two and four, closed hat on every eighth, all at velocity 100 without
// accents, 120 BPM, one bar of sixteenths, on factory kit `kit`.
inline void load(marrow::OrvikProcessor& processor, int kit)
{
    processor.applyKit(processor.factoryKitValues(kit));
    processor.editPattern([](marrow::Pattern& pattern) {
        const auto lane = [&pattern](marrow::EngineSlot slot, std::uint64_t steps) {
            const auto i = static_cast<std::size_t>(marrow::slotIndex(slot));
            pattern.steps[i] = steps;
            pattern.vel[i].fill(100);
        };
        lane(marrow::EngineSlot::bassDrum, 0x1111);
        lane(marrow::EngineSlot::snare, 0x1010);
        lane(marrow::EngineSlot::closedHat, 0x5555);
    });
    processor.editSettings([](marrow::SequencerSettings& settings) { settings.bpm = 120.0; });
    processor.play();
}

// Frames of one sixteenth at 120 BPM.
inline double sixteenthFrames(double sampleRate)
{
    return sampleRate * 60.0 / 120.0 / 4.0;
}

// A checksum of samples' exact bits (FNV-1a).
inline std::uint64_t checksum(const std::vector<float>& left, const std::vector<float>& right)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto* channel : {&left, &right})
        for (const float sample : *channel)
        {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xFFu;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}
} // namespace plainbeat
