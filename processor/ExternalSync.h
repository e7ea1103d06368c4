#pragma once

#include "processor/DeviceTransport.h"
#include "sequencer/MidiClockFollower.h"
#include "sequencer/MidiClockOutput.h"
#include "sequencer/Transport.h"

#include <atomic>
#include <cstdint>
#include <span>

namespace marrow
{
// The processor's side of the transports outside Tavro that the program
// follows, and of the MIDI clock it sends:
//
// - JACK transport: the device's transport link gives each block its
//   position; Tavro asks to lead (be the timebase master) while JACK is the
//   source, with its own tempo.
// - MIDI clock in: every MIDI message of the block reaches the follower at
//   its frame; a start, stop or locate inside a block says so, so the
//   processor can take the transport afresh from that frame.
// - MIDI clock out: from the position the sequencer plays in each block,
//   clock messages at their frames, merged with the notes on their way out.
//
// Everything but status() belongs to the audio thread and never allocates
// or locks; the status is atomics for the page.
class ExternalSync
{
public:
    // What the page shows about the source in use.
    struct Status
    {
        std::atomic<int> source{static_cast<int>(SyncSource::internal)};
        std::atomic<double> tempo{0.0};   // the source's tempo, 0 when it gives none
        std::atomic<bool> present{false}; // the source is there (JACK running, clocks coming)
        std::atomic<bool> leading{false}; // Tavro is JACK's timebase master
        std::atomic<bool> rolling{false}; // the source's transport plays
    };

    void prepare(double sampleRate) noexcept;

    // Tavro's own transport for a block from running frame `start`: where
    // its sequencer stands when it plays on its own (from 0 at every start),
    // for the clock output.
    TransportInput ownTransport(bool playing, std::uint64_t startCounter, std::int64_t start, double bpm) noexcept;
    // The sequencer's own clocks restarted at running frame `frame` (all
    // sound off): its position there is 0.
    void restartOwn(std::int64_t frame) noexcept
    {
        ownPpq = 0.0;
        ownStart = frame;
    }

    // The transport at the first frame of a block of `frames` frames from
    // running frame `start`; `ownBpm` is Tavro's own tempo. For the internal
    // and host sources it is `hostOrInternal` as given.
    TransportInput blockTransport(SyncSource source, const TransportInput& hostOrInternal, std::int64_t start,
                                  int frames, double ownBpm, DeviceTransportLink* link) noexcept;

    // A MIDI message of the block at running frame `frame`. True when the
    // MIDI clock is the source and its transport changed at that frame:
    // transportAt(frame) then says how the rest of the block goes on.
    bool midiMessage(SyncSource source, std::int64_t frame, const std::uint8_t* data, int size) noexcept;
    TransportInput transportAt(std::int64_t frame, double ownBpm) noexcept;

    // A new block: no clock messages yet.
    void beginBlock() noexcept
    {
        clocksOut.clear();
        clocksSent = 0;
    }

    // Clock output for the block (or the part of one) of `frames` frames
    // from `start`, where the sequencer plays `ppq` at `bpm` (or does not
    // play). With `on` false nothing is sent, and a Stop ends what was
    // playing.
    void clockBlock(bool on, std::int64_t start, int frames, bool playing, double ppq, double bpm) noexcept;
    std::span<const ClockMessage> clockMessages() const noexcept { return clocksOut.messages(); }
    // The part of the clock messages not sent yet, in frame order.
    std::span<const ClockMessage> unsentClocks() const noexcept { return clockMessages().subspan(clocksSent); }
    void clocksWereSent(std::size_t count) noexcept { clocksSent += count; }

    const Status& status() const noexcept { return published; }

private:
    double rate = 48000.0;
    bool ownPlaying = false;
    std::uint64_t ownStartCounter = 0;
    std::int64_t ownStart = 0;
    double ownPpq = 0.0;
    double ownBpm = 120.0;
    MidiClockFollower follower;
    MidiClockOutput clocksOut;
    std::size_t clocksSent = 0;
    bool clockOutWasOn = false;
    Status published;
};
} // namespace marrow
