/*
 * Logs the JACK transport once per process cycle and can supply bars and beats as timebase master.
 * The process callback fills preallocated records and publishes each by raising a count, which
 * seen() uses to copy only finished entries. The timebase callback derives the position from the
 * transport frame alone, so a locate needs no extra state.
 */
#include "JackTransportClient.h"

#include <cmath>

namespace jacktest
{
TransportWatcher::TransportWatcher(const char* name, std::size_t capacity)
{
    records.resize(capacity);
    jack_status_t status{};
    client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr)
        return;
    jack_set_process_callback(client, processEntry, this);
    jack_activate(client);
}

TransportWatcher::~TransportWatcher()
{
    if (client != nullptr)
    {
        jack_deactivate(client);
        jack_client_close(client);
    }
}

bool TransportWatcher::lead(double bpm, int beatsPerBar, int beatUnit)
{
    // Set before the callback is registered, since JACK may call it from then on.
    masterBpm = bpm;
    masterBeatsPerBar = beatsPerBar;
    masterBeatUnit = beatUnit;
    // The 0 asks for the role unconditionally, even if another client holds it.
    return jack_set_timebase_callback(client, 0, timebaseEntry, this) == 0;
}

void TransportWatcher::release()
{
    jack_release_timebase(client);
}

std::vector<SeenTransport> TransportWatcher::seen() const
{
    const auto n = count.load();
    return {records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n)};
}

int TransportWatcher::processEntry(jack_nframes_t, void* self)
{
    auto& watcher = *static_cast<TransportWatcher*>(self);
    const auto n = watcher.count.load(std::memory_order_relaxed);
    // Once the records are full, later cycles are ignored and cycles() stops rising.
    if (n >= watcher.records.size())
        return 0;
    jack_position_t position{};
    const auto state = jack_transport_query(watcher.client, &position);
    SeenTransport& seen = watcher.records[n];
    seen.cycle = jack_last_frame_time(watcher.client);
    seen.rolling = state == JackTransportRolling;
    seen.frame = position.frame;
    seen.bbt = (position.valid & JackPositionBBT) != 0;
    // Without valid bars and beats those fields keep their defaults, so ppq() means something only
    // when bbt is true.
    if (seen.bbt)
    {
        seen.bar = position.bar;
        seen.beat = position.beat;
        seen.tick = position.tick;
        seen.beatsPerBar = position.beats_per_bar;
        seen.beatUnit = position.beat_type;
        seen.ticksPerBeat = position.ticks_per_beat;
        seen.bpm = position.beats_per_minute;
    }
    // Release order makes the filled record visible to a thread that reads the new count.
    watcher.count.store(n + 1, std::memory_order_release);
    return 0;
}

// Bars and beats of the frame at a constant tempo (beats of 1/beatUnit).
void TransportWatcher::timebaseEntry(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* self)
{
    const auto& watcher = *static_cast<TransportWatcher*>(self);
    // Fine ticks: the position holds to a small part of a frame.
    constexpr double ticksPerBeat = 1920000.0;
    // At 140 BPM in 3/4 and 48000 Hz, frame 100000 is beat 4.861 from zero: one whole bar and
    // 1.861 beats, so bar 2, beat 2, tick 1653333. Bars and beats count from 1, ticks from 0.
    const double beats = static_cast<double>(position->frame) / position->frame_rate * watcher.masterBpm / 60.0;
    const double bars = std::floor(beats / watcher.masterBeatsPerBar);
    const double inBar = beats - bars * watcher.masterBeatsPerBar;
    position->valid = static_cast<jack_position_bits_t>(position->valid | JackPositionBBT);
    position->bar = static_cast<std::int32_t>(bars) + 1;
    position->beat = static_cast<std::int32_t>(std::floor(inBar)) + 1;
    position->tick = static_cast<std::int32_t>(std::floor((inBar - std::floor(inBar)) * ticksPerBeat));
    // Ticks from frame 0 to the start of this bar, 5760000 in that example.
    position->bar_start_tick = bars * watcher.masterBeatsPerBar * ticksPerBeat;
    position->beats_per_bar = static_cast<float>(watcher.masterBeatsPerBar);
    position->beat_type = static_cast<float>(watcher.masterBeatUnit);
    position->ticks_per_beat = ticksPerBeat;
    position->beats_per_minute = watcher.masterBpm;
}
} // namespace jacktest
