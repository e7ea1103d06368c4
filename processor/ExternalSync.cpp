/*
 * Gives each block the transport of the chosen source and keeps Tavro's own position between
 * blocks. blockTransport chooses between the device link, the MIDI clock follower and the
 * transport passed in, and publishes what it found for status(). Incoming messages reach the
 * follower through midiMessage; when that returns true, transportAt gives the new position for the
 * same frame. ownTransport builds on the values its last call stored, so its calls must come in
 * frame order.
 */
#include "processor/ExternalSync.h"

#include <cmath>

namespace marrow
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

void ExternalSync::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    follower.prepare(rate);
    clocksOut.reset();
    clocksSent = 0;
    ownPlaying = false;
}

TransportInput ExternalSync::ownTransport(bool playing, std::uint64_t startCounter, std::int64_t start,
                                          double bpm) noexcept
{
    // The time since the last call counts at the tempo stored then, so this must run before
    // ownStart and ownBpm are overwritten: 24000 frames at 48000 Hz and 120 bpm add 0.5 * 120 / 60
    // = 1 quarter note.
    if (!playing || !ownPlaying || startCounter != ownStartCounter)
        ownPpq = 0.0;
    else
        ownPpq += static_cast<double>(start - ownStart) / rate * ownBpm / 60.0;
    ownPlaying = playing;
    ownStartCounter = startCounter;
    ownStart = start;
    ownBpm = bpm > 0.0 ? bpm : 120.0;

    TransportInput input;
    input.rolling = playing;
    input.positionKnown = playing;
    input.ppq = ownPpq;
    input.bpm = ownBpm;
    // The small addition puts a position that falls a rounding error short of a bar line into the
    // new bar: 7.999999999 gives 8, as 9.5 does.
    input.barStartPpq = std::floor(ownPpq / 4.0 + 1e-9) * 4.0;
    return input;
}

TransportInput ExternalSync::blockTransport(SyncSource source, const TransportInput& hostOrInternal, std::int64_t start,
                                            int frames, double ownBpm, DeviceTransportLink* link) noexcept
{
    if (link != nullptr)
    {
        link->setOwnTempo(ownBpm);
        link->setLeading(source == SyncSource::jack);
    }
    published.source.store(static_cast<int>(source), relaxed);
    published.leading.store(link != nullptr && link->leads(), relaxed);

    switch (source)
    {
    case SyncSource::jack:
    {
        TransportInput input;
        // Without an open cycle this input is returned still marked as JACK; hostOrInternal does
        // not step in.
        input.source = SyncSource::jack;
        const bool present = link != nullptr && link->inCycle();
        if (present)
            input = link->takeBlock(frames, ownBpm);
        published.present.store(present, relaxed);
        published.tempo.store(present ? input.bpm : 0.0, relaxed);
        published.rolling.store(input.rolling, relaxed);
        return input;
    }
    case SyncSource::midiClock:
    {
        const auto input = follower.transportAt(start, ownBpm);
        const bool present = follower.clockRunning(start);
        published.rolling.store(input.rolling, relaxed);
        published.present.store(present, relaxed);
        published.tempo.store(present ? follower.tempo() : 0.0, relaxed);
        return input;
    }
    case SyncSource::host:
    case SyncSource::internal:
        break;
    }
    if (link != nullptr)
        link->takeBlock(frames, ownBpm); // keeps the cycle's count for any later block
    published.present.store(true, relaxed);
    published.rolling.store(hostOrInternal.rolling, relaxed);
    published.tempo.store(hostOrInternal.source == SyncSource::host ? hostOrInternal.bpm : 0.0, relaxed);
    return hostOrInternal;
}

bool ExternalSync::midiMessage(SyncSource source, std::int64_t frame, const std::uint8_t* data, int size) noexcept
{
    // The follower gets the message whatever the source, so it already knows the clock when the
    // source changes to it.
    const bool changed = follower.receive(frame, data, size);
    return changed && source == SyncSource::midiClock;
}

TransportInput ExternalSync::transportAt(std::int64_t frame, double ownBpm) noexcept
{
    return follower.transportAt(frame, ownBpm);
}

void ExternalSync::clockBlock(bool on, std::int64_t start, int frames, bool playing, double ppq, double bpm) noexcept
{
    // The first call after switching off still passes, with playing false, so that a Stop can go
    // out; later ones end here.
    if (!on && !clockOutWasOn)
        return;
    clocksOut.block(start, frames, on && playing, ppq, bpm, rate);
    clockOutWasOn = on;
}
} // namespace marrow
