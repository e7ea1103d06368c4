#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "catalogue/InstrumentTable.h"
#include "sequencer/Transport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace marrow
{
class OrvikProcessor;
class PanelSide;

// The status the page receives as its "tick" event: every lane's playhead,
// transport and fill state, tempo and sync source, output peak, the
// instruments hit and the parameters changed since the last tick, the bank
// slot playing, the one queued and the one edited, the song entry and
// repeat playing, a newer release when one becomes known, and in the
// program the audio output's state whenever it changes ("audio"). While the
// program's output does not run nothing plays, whatever the audio thread
// last published: the transport shows stopped and every playhead -1.
//
// A tick is sent only when it carries news: a playhead that moved, the
// transport, the fill, the tempo, the sync source or the bank and song
// changed, a parameter, a hit, a new update result; nothing moving, nothing
// is sent. The output peak is news at most every `peakIntervalMs` (the
// meter's pace; a tick sent for another reason takes it along), and only
// when it is loud enough to show: the peak goes on gathering the largest
// sample until a tick takes it. The caller sends the payload (only while
// the page is visible). Message thread only.
class StatusPush
{
public:
    // The meter's pace: an output peak alone is sent at most this often.
    static constexpr std::uint32_t peakIntervalMs = 125;
    // A peak below this (-60 dBFS) shows nothing on the meter and is no news.
    static constexpr float quietPeak = 0.001f;
    // How often the caller ticks: a display frame's pace while anything
    // moves, a slower one once the transport stands and nothing was sent
    // for `stillAfterMs` (news then waits at most `stillIntervalMs`).
    static constexpr int movingIntervalMs = 16;
    static constexpr int stillIntervalMs = 50;
    static constexpr std::uint32_t stillAfterMs = 1000;

    // The update result comes from the side's update checker, when it has one.
    StatusPush(OrvikProcessor& processor, const PanelSide& side);

    // The tick at `nowMs` (a wrapping millisecond counter): the payload to
    // send, or nothing when there is no news.
    std::optional<juce::var> tick(std::uint32_t nowMs);

    // The wait before the tick after the one at `nowMs`.
    int intervalMs(std::uint32_t nowMs) const;

    // After the page was rebuilt: the next tick sends every parameter, the
    // transport and the update result again.
    void resendEverything();

private:
    OrvikProcessor& processor;
    const PanelSide& side;
    std::vector<juce::RangedAudioParameter*> ranged;  // in parameter order
    std::vector<float> sentValues;                    // -1: never sent
    std::array<int, instrumentCount> lastPositions{}; // instrument order
    double lastTempo = 0.0;
    bool lastHost = false;
    SyncSource lastSource = SyncSource::internal;
    bool lastSyncPresent = false;
    bool lastLeads = false;
    bool lastPlaying = false;
    int lastFillState = 0;
    int lastFillPosition = -1;
    int lastSlot = 0;
    int lastQueued = -1;
    int lastCurrent = 0;
    int lastEntry = -1;
    int lastRepeat = 0;
    bool sentOnce = false;
    std::uint32_t lastSentMs = 0;
    int sentUpdateGeneration = -1;
    juce::String sentAudio; // empty: not sent yet
};
} // namespace marrow
