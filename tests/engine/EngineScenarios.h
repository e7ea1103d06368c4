#pragma once

// Fixed engine scenarios whose outputs are fingerprinted: every voice, every
// Shaper type in every voice, both delay modes, the master section, a busy
// kit with sends, tom retunes, hat choke, parameter changes while voices
// sound, and the block renderer at several device rates. Each scenario is a
// script of parameter settings and hits at given frames; the runner renders
// the frames between events in calls of at most `callLimit` frames, so the
// same scenario can be cut into calls in different ways.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace marrow
{
int engineScenarioCount() noexcept;
std::string_view engineScenarioName(int index) noexcept;

// Every output value of the scenario in order: per frame the left (or mono)
// sample, then the right sample in stereo, then the eleven slot values when
// the scenario has separate outputs. callLimit <= 0 uses the scenario's own.
std::vector<float> renderEngineScenario(int index, int callLimit = 0);

// A compact record of an output: its length, a 64-bit FNV-1a hash of the bit
// patterns of every value, the bits of the values at four fifths of the way
// and the bits of the largest magnitude.
struct EngineFingerprint
{
    std::string_view name;
    uint64_t count;
    uint64_t hash;
    std::array<uint32_t, 4> probes;
    uint32_t peak;
};

EngineFingerprint fingerprintOf(std::string_view name, const std::vector<float>& values) noexcept;
} // namespace marrow
