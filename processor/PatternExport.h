#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/SequencerContent.h"
#include "sequencer/Song.h"

#include <array>
#include <cstdint>

namespace marrow
{
// One lane of the pattern as the MIDI writer sees it.
struct ExportLane
{
    std::array<std::uint8_t, maxSteps> steps{}; // 0 off, 1 on, 2 on and accented
    std::array<std::uint8_t, maxSteps> velocities{};
    std::array<std::int8_t, maxSteps> pitches{};
    std::array<StepDetail, maxSteps> details{};
    std::array<std::uint8_t, fillSteps> fill{}; // the lane's fill row, as `steps`
    std::array<std::uint8_t, fillSteps> fillVelocities{};
    std::array<std::int8_t, fillSteps> fillPitches{};
    std::array<StepDetail, fillSteps> fillDetails{};
    int tomChannel = 0; // 2, 3, 4 for the toms, else 0
    int slot = 0;       // the lane's engine slot, which its chance draws are made for
    int length = defaultLength;
    double beatsPerStep = 0.25;
    bool swung = false;

    bool operator==(const ExportLane&) const = default;
};

// The pattern as a MIDI file is written from it: every lane in catalogue
// order (lane i is instrument i), without mutes or solos; the fill rows
// play in the last bar of every `fillEveryBars` (0: never), as the fill
// every N bars plays them; `seed` is the chance draws' (the sequencer's
// settings). `cycleBars` is the pattern's whole cycle
// (sequencer/PatternCycle.h).
struct PatternExport
{
    std::array<ExportLane, laneCount> lanes{};
    double bpm = 120.0;
    double swing = 0.5;
    std::uint64_t seed = 0;
    int stepsPerLane = maxSteps;
    int fillEveryBars = 0;
    std::int64_t cycleBars = 1;
    bool melodicToms = false;
};

// The snapshot of a (normalised) pattern at a given tempo, swing and seed,
// with a fill every `fillEveryBars` bars.
PatternExport makePatternExport(const Pattern& pattern, double bpm, double swing, bool melodicToms,
                                std::uint64_t seed = 0, int fillEveryBars = 0) noexcept;

// The song as a MIDI file is written from it: the chain, every slot of the
// bank as a snapshot (with the song's tempo, swing, seed, fill every N bars
// and melodic toms) and the bars one repeat of each slot lasts.
struct SongExport
{
    Song song;
    std::array<PatternExport, bankSize> slots{};
    SlotBars slotBars{};
    std::array<std::string, bankSize> names{}; // the musician's names of the slots
    double bpm = 120.0;
};

SongExport makeSongExport(const SequencerContent& content, double bpm, bool melodicToms, int fillEveryBars);
} // namespace marrow
