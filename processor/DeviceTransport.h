#pragma once

#include "sequencer/Transport.h"

#include <atomic>
#include <cstdint>

namespace marrow
{
// The transport of the audio device's own cycle (JACK transport), handed to
// the processor in that cycle like DeviceMidiLink hands over its MIDI.
//
// Each cycle the device reads the transport as it stands at the cycle's
// first frame (rolling or not, the transport frame, and bars and beats with
// their tempo when a timebase master gives them) and opens the cycle with
// it; the processor, called from the device's callback on the same thread,
// takes the part of the cycle each of its blocks covers and gets the
// position at that block's first frame. Without bars and beats the position
// is the transport frame counted at Tavro's own tempo from frame 0.
//
// The other way, Tavro asks the device to start, stop or rewind the
// transport, and says whether it wants to lead: be the timebase master
// (only when no other client is) and publish its own tempo and the bars and
// beats it counts. The device says whether it leads now.
//
// Threads: the cycle and the blocks belong to the audio thread; the
// requests, the wish to lead, the tempo and what the device reports are
// atomics any thread may use.
class DeviceTransportLink
{
public:
    // The transport at a cycle's first frame, as the device read it.
    struct Cycle
    {
        bool rolling = false;
        std::int64_t frame = 0; // transport frame
        double sampleRate = 48000.0;
        bool hasBeats = false; // the fields below are a timebase master's
        double ppq = 0.0;      // quarter notes since frame 0
        double bpm = 120.0;    // quarter notes a minute
        double barStartPpq = 0.0;
        int beatsPerBar = 4;
        int beatUnit = 4;
    };

    enum class Request
    {
        none,
        start,
        stop,
        rewind, // locate to frame 0
    };

    // Device side (audio thread).
    void beginCycle(const Cycle& cycle) noexcept;
    void endCycle() noexcept;

    // Processor side (audio thread): the transport at the first frame of the
    // next `frames` frames of the current cycle, with `ownBpm` as the tempo
    // where the transport has none; outside a cycle (any other device) an
    // internal transport that knows nothing.
    TransportInput takeBlock(int frames, double ownBpm) noexcept;
    // Whether the current device has a transport at all (a cycle is open).
    bool inCycle() const noexcept { return cycleOpen; }

    // Any thread: a request for the device, carried out after its next
    // callback (a later one replaces one not carried out yet).
    void request(Request what) noexcept { pending.store(static_cast<int>(what), std::memory_order_relaxed); }
    Request takeRequest() noexcept
    {
        return static_cast<Request>(pending.exchange(static_cast<int>(Request::none), std::memory_order_relaxed));
    }

    // Whether Tavro wants to be the timebase master, and the tempo it
    // publishes as one.
    void setLeading(bool lead) noexcept { wantsLead.store(lead, std::memory_order_relaxed); }
    bool wantsToLead() const noexcept { return wantsLead.load(std::memory_order_relaxed); }
    void setOwnTempo(double bpm) noexcept { ownTempo.store(bpm, std::memory_order_relaxed); }
    double tempo() const noexcept { return ownTempo.load(std::memory_order_relaxed); }

    // Device side: whether Tavro is the timebase master now.
    void setLeads(bool leads) noexcept { isLeading.store(leads, std::memory_order_relaxed); }
    bool leads() const noexcept { return isLeading.load(std::memory_order_relaxed); }

private:
    Cycle cycle;
    int position = 0; // frames of the cycle handed out
    bool cycleOpen = false;

    std::atomic<int> pending{static_cast<int>(Request::none)};
    std::atomic<bool> wantsLead{false};
    std::atomic<double> ownTempo{120.0};
    std::atomic<bool> isLeading{false};
};

// Bars, beats and ticks as a JACK timebase master gives them, as quarter
// notes: bars and beats count from 1, a beat is a 1/beatUnit note.
struct BarsAndBeats
{
    int bar = 1;
    int beat = 1;
    double tick = 0.0;
    double ticksPerBeat = 1920.0;
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;
    double beatsPerMinute = 120.0;
};

// The position, the bar's start and the tempo in quarter notes; false when
// the fields make no sense (no bar, a zero or negative signature or tempo).
bool quarterNotesOf(const BarsAndBeats& bbt, double& ppq, double& barStartPpq, double& bpm) noexcept;

// The other way, for a 4/4 master at `ppq` (at least 0).
BarsAndBeats barsAndBeatsAt(double ppq, double bpm, double ticksPerBeat) noexcept;
} // namespace marrow
