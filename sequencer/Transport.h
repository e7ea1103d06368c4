#pragma once

namespace marrow
{

// Who drives the sequencer's clock: Tavro itself, the plug-in host's
// transport, JACK transport or incoming MIDI clock.
enum class SyncSource : unsigned char
{
    internal,
    host,
    jack,
    midiClock,
};

// Where the music is at a block's first frame, as the driving source reports
// it. With `internal` the sequencer keeps its own running position and the
// other fields mean nothing.
struct TransportInput
{
    SyncSource source = SyncSource::internal;
    bool rolling = false;       // the external transport plays
    bool positionKnown = false; // ppq below is valid
    double ppq = 0.0;           // quarter notes since the song's start, at frame 0 of the block
    double bpm = 120.0;         // tempo inside the block (constant over one block)
    double barStartPpq = 0.0;   // ppq of the bar the block starts in (when the source knows it)
    int beatsPerBar = 4;
    int beatUnit = 4;
};

} // namespace marrow
