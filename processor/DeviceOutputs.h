#pragma once

#include "catalogue/InstrumentTable.h"

#include <array>
#include <atomic>

namespace marrow
{
// Separate outputs through the audio device's own ports (Tavro's JACK
// client): one stereo pair per instrument, written in the device's own cycle,
// as DeviceMidiLink hands over the cycle's MIDI. The device opens each cycle
// with the pairs it has there, only those of instruments whose ports are
// connected to something; the processor, called from the device's callback
// on the same thread, takes the part of the cycle each of its blocks covers
// and renders an instrument with a pair there instead of into the main mix,
// so that an instrument nobody listens to apart stays in the main mix.
//
// Whether the pairs should exist at all is the processor's separate-outputs
// switch: the processor says so in every block, and the device makes or
// removes its ports on the message thread.
//
// Threads: the cycle and the blocks belong to the audio thread; wanted() is
// an atomic any thread may read.
class DeviceOutputLink
{
public:
    struct Pair
    {
        float* left = nullptr;
        float* right = nullptr;
    };
    using Pairs = std::array<Pair, instrumentCount>; // instrument order

    // Device side: `pairs` stay valid until endCycle.
    void beginCycle(const Pairs& pairs, int frames) noexcept;
    void endCycle() noexcept;

    // Processor side: the pairs of the next `frames` frames of the current
    // cycle (each pointer at the block's first frame). Outside a cycle (any
    // other audio device) every pair is empty.
    Pairs takeBlock(int frames) noexcept;

    void setWanted(bool on) noexcept { want.store(on, std::memory_order_relaxed); }
    bool wanted() const noexcept { return want.load(std::memory_order_relaxed); }

private:
    Pairs cycle{};
    int cycleFrames = 0;
    int position = 0; // frames of the cycle handed out
    bool inCycle = false;
    std::atomic<bool> want{false};
};
} // namespace marrow
