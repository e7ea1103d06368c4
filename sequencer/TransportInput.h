#pragma once

namespace marrow
{
// Who drives the sequencer's tempo and transport.
enum class SyncSource
{
    internal,  // Tavro's own tempo and play/stop
    host,      // the plug-in host's play head
    jack,      // JACK transport (the program)
    midiClock, // MIDI clock on a MIDI input
};

// Where the music is at the first frame of a block, whoever drives it.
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
