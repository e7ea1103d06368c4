#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace jacktest
{
// What one JACK cycle's transport looked like to a client.
struct SeenTransport
{
    std::int64_t cycle = 0; // the cycle's first frame on the server's clock
    bool rolling = false;
    std::int64_t frame = 0; // transport frame
    bool bbt = false;
    int bar = 0, beat = 0, tick = 0;
    double beatsPerBar = 0, beatUnit = 0, ticksPerBeat = 0, bpm = 0;

    // The position in quarter notes the bars and beats give.
    double ppq() const { return ((bar - 1) * beatsPerBar + (beat - 1) + tick / ticksPerBeat) * 4.0 / beatUnit; }
};

// A JACK client of the test's own that watches the transport every cycle,
// drives it (start, stop, locate, from the test's thread) and, when asked,
// is the timebase master at a fixed tempo and meter, counting bars and
// beats from frame 0. Its callbacks only write into storage sized before
// it starts.
class TransportWatcher
{
public:
    explicit TransportWatcher(const char* name = "tavro-test-transport", std::size_t capacity = 40000);
    ~TransportWatcher();

    bool ok() const noexcept { return client != nullptr; }
    jack_client_t* handle() const noexcept { return client; }

    // Becomes the timebase master (taking the role from anyone).
    bool lead(double bpm, int beatsPerBar, int beatUnit);
    void release();

    void start() { jack_transport_start(client); }
    void stop() { jack_transport_stop(client); }
    void locate(std::int64_t frame) { jack_transport_locate(client, static_cast<jack_nframes_t>(frame)); }

    // The cycles seen so far.
    std::vector<SeenTransport> seen() const;
    std::size_t cycles() const noexcept { return count.load(); }

private:
    static int processEntry(jack_nframes_t frames, void* self);
    static void timebaseEntry(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* self);

    jack_client_t* client = nullptr;
    std::vector<SeenTransport> records;
    std::atomic<std::size_t> count{0};
    double masterBpm = 120.0;
    int masterBeatsPerBar = 4;
    int masterBeatUnit = 4;
};
} // namespace jacktest
