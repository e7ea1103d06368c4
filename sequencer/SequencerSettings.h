#pragma once

#include "sequencer/Transport.h"

#include <cstdint>

namespace marrow
{

inline constexpr int bankSize = 16;

// The tempo range, in beats per minute.
inline constexpr double minimumTempo = 30.0;
inline constexpr double maximumTempo = 300.0;

// When a pattern chosen while the sequencer plays takes over: at the next bar
// line, when the playing pattern's longest lane completes its loop, or at
// once (the new pattern's lanes carry on from the position the old ones had
// reached, as an edit of the pattern would).
enum class SwitchMode : unsigned char
{
    bar,
    end,
    now,
};

// What every pattern of the bank shares: tempo, swing, accent amount, solos,
// the transport, the slot chosen and how it takes over, song mode, the
// random seed of the step details and the sync source. Plain data, copied
// by value, compared with ==.
struct SequencerSettings
{
    double bpm = 120.0;
    double accentAmount = 0.5;
    double swing = 0.5;

    std::uint64_t startCounter = 0; // moved on by every start, stop and replacement
    std::uint64_t seed = 0;         // of the step details' chance
    std::uint32_t fillRequestCounter = 0;
    std::uint32_t selectCounter = 0; // moved on by every choice of a slot
    std::int32_t current = 0;        // the slot chosen: the one edited, and the one that plays in pattern mode
    std::int32_t fillEvery = 0;      // bars; travels with states and presets only (live: the `fill_every` parameter)
    std::uint16_t solos = 0;
    std::uint16_t mutes = 0; // travels with states and presets only (live: the mute parameters)

    SwitchMode switchMode = SwitchMode::bar;
    SyncSource sync = SyncSource::internal;
    bool selectAtOnce = false; // the last choice takes over at once whatever the switch mode (loading)
    bool playRequest = false;
    bool enabled = true;
    bool songMode = false;
    bool clockOut = false;

    // The sequencer's own transport runs only when it is allowed to and was
    // asked to.
    bool playing() const noexcept { return enabled && playRequest; }

    bool operator==(const SequencerSettings&) const = default;
};

// Clamps every field into its range; values are never rejected: bpm in the
// tempo range (120 when not finite), swing 0.5..0.75, accent amount 0..1 (0.5 when not
// finite), mutes and solos within 11 bits, fill every one of 0, 2, 4, 8, 16,
// the slot 0..15, unknown modes and sources to their first value.
void normalise(SequencerSettings& settings) noexcept;

} // namespace marrow
