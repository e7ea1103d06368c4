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

// The status the page receives as its "tick" event, 60 times a second while
// anything moves: every lane's playhead, transport and fill state, tempo,
// output peak, the instruments hit and the parameters changed since the
// last tick, the bank slot playing, the one queued and the one edited, the
// song entry and repeat playing, a newer release when one becomes known, and
// in the program the audio output's state whenever it changes ("audio").
// While the program's output does not run nothing plays, whatever the audio
// thread last published: the transport shows stopped and every playhead -1.
//
// Every tick reads (and consumes: peak, hits) the processor's status and
// updates the caches; whether the payload is sent follows the idle rule: a
// tick that carries a change is sent, so is every tick within a second of
// the last change, and after that one tick in 15. The caller sends the
// payload (only while the page is visible). Message thread only.
class StatusPush
{
public:
    static constexpr std::uint32_t changeHoldMs = 1000;
    static constexpr int idleDivider = 15;

    // The update result comes from the side's update checker, when it has one.
    StatusPush(OrvikProcessor& processor, const PanelSide& side);

    // One tick at `nowMs` (a wrapping millisecond counter): the payload to
    // send, or nothing when the idle rule skips this tick.
    std::optional<juce::var> tick(std::uint32_t nowMs);

    // After the page was rebuilt: the next tick sends every parameter and
    // the update result again.
    void resendEverything();

private:
    OrvikProcessor& processor;
    const PanelSide& side;
    std::vector<juce::RangedAudioParameter*> ranged;  // in parameter order
    std::vector<float> sentValues;                    // -1: never sent
    std::array<int, instrumentCount> lastPositions{}; // instrument order
    double lastTempo = 0.0;
    SyncSource lastSource = SyncSource::internal;
    bool lastSyncPresent = false;
    bool lastLeads = false;
    bool lastPlaying = false;
    int lastFillState = 0;
    int lastSlot = 0;
    int lastQueued = -1;
    int lastCurrent = 0;
    int lastEntry = -1;
    std::uint32_t lastChangeMs = 0;
    int idleCount = 0;
    int sentUpdateGeneration = -1;
    juce::String sentAudio; // empty: not sent yet
};
} // namespace marrow
