#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace marrow
{
// One incoming MIDI message of the audio device's current cycle, at its frame
// within the cycle. `data` stays valid until the cycle ends.
struct DeviceMidiEvent
{
    int frame = 0;
    int size = 0;
    const std::uint8_t* data = nullptr;
};

// Where MIDI leaves through the audio device in the current cycle.
class DeviceMidiWriter
{
public:
    // Writes one message at a frame of the current cycle. Frames must not
    // decrease within a cycle. False when the device refuses it (no room
    // left in this cycle, or a frame outside it).
    virtual bool write(int frame, const std::uint8_t* data, int size) noexcept = 0;

protected:
    ~DeviceMidiWriter() = default;
};

// MIDI that travels inside the audio device's own cycle, so that it keeps its
// exact frame (JACK's MIDI ports). The device opens a cycle around its audio
// callback; the processor, called from that callback on the same thread,
// takes the part of the cycle each of its blocks covers (a host may split one
// cycle into several blocks).
//
// Threads: everything runs on the audio thread. The processor and the device
// share one link; the application sets that up before audio starts.
class DeviceMidiLink
{
public:
    // The part of the current cycle one block covers: the incoming messages
    // that fall in it (frames counted from the cycle's start) and the output.
    struct Block
    {
        std::span<const DeviceMidiEvent> input;
        int offset = 0; // the block's first frame within the cycle
        DeviceMidiWriter* output = nullptr;

        // The frame of a message within the block (0 when it lies before it).
        int frameInBlock(const DeviceMidiEvent& event) const noexcept
        {
            return event.frame > offset ? event.frame - offset : 0;
        }

        // Writes a message at a frame of the block; false without output.
        bool write(int frame, const std::uint8_t* data, int size) const noexcept
        {
            return output != nullptr && output->write(offset + frame, data, size);
        }
    };

    // Device side: `input` sorted by frame; both stay valid until endCycle.
    void beginCycle(std::span<const DeviceMidiEvent> input, DeviceMidiWriter* output) noexcept;
    void endCycle() noexcept;

    // Processor side: the next `frames` frames of the current cycle. Outside a
    // cycle (any other audio device) the block is empty and has no output.
    Block takeBlock(int frames) noexcept;

private:
    std::span<const DeviceMidiEvent> events;
    std::size_t next = 0; // first event not handed out yet
    int position = 0;     // frames of the cycle handed out
    DeviceMidiWriter* writer = nullptr;
    bool inCycle = false;
};
} // namespace marrow
