#pragma once

#include "sequencer/Transport.h"

namespace marrow
{
// Outside clocks the program's processor can follow besides a plug-in host:
// JACK transport, incoming MIDI clock. Given to the processor with
// OrvikProcessor::useTransportSource, a source is followed while the sync
// setting names one it offers.
class TransportSource
{
public:
    virtual ~TransportSource() = default;

    // Whether this source can drive the sequencer as `source` (jack,
    // midiClock). Any thread.
    virtual bool offers(SyncSource source) const noexcept = 0;

    // Audio thread, at the start of every block: where the music is at the
    // block's first frame, for a block of `frames` frames at `sampleRate`,
    // as `source` reports it. The result's `source` is `source`, or internal
    // when it has nothing to say (the sequencer then keeps its own clock).
    // Must not allocate, lock or block.
    virtual TransportInput transportFor(SyncSource source, int frames, double sampleRate) noexcept = 0;
};
} // namespace marrow
