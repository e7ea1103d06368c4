// libFuzzer target: the MIDI clock follower on arbitrary messages at
// arbitrary frames, read in blocks as the audio thread reads it, with the
// clock output following the position it gives. Whatever the messages, the
// transport is finite with a tempo above 0, and the clock output keeps its
// messages in frame order within the block.
#include "sequencer/MidiClockFollower.h"
#include "sequencer/MidiClockOutput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Each message: two bytes of frames since the previous one, a length byte
// (1..3, taken modulo 3), then that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    marrow::MidiClockFollower follower;
    marrow::MidiClockOutput output;
    follower.prepare(48000.0);
    std::int64_t frame = 0;
    std::int64_t blockStart = 0;
    constexpr int block = 256;
    std::size_t at = 0;
    while (at + 3 <= size)
    {
        frame += data[at] | (data[at + 1] << 8);
        const int length = 1 + data[at + 2] % 3;
        at += 3;
        if (at + static_cast<std::size_t>(length) > size)
            break;
        while (blockStart + block <= frame)
        {
            const auto input = follower.transportAt(blockStart, 120.0);
            if (!std::isfinite(input.ppq) || !std::isfinite(input.bpm) || !(input.bpm > 0.0)
                || !std::isfinite(input.barStartPpq) || input.barStartPpq > input.ppq + 1e-6)
                __builtin_trap();
            output.clear();
            output.block(blockStart, block, input.rolling, input.ppq, input.bpm, 48000.0);
            std::int64_t previous = blockStart;
            for (const auto& message : output.messages())
            {
                if (message.frame < previous || message.frame >= blockStart + block)
                    __builtin_trap();
                previous = message.frame;
            }
            blockStart += block;
        }
        follower.receive(frame, data + at, length);
        at += static_cast<std::size_t>(length);
        if (!std::isfinite(follower.tempo()) || follower.tempo() < 0.0)
            __builtin_trap();
    }
    return 0;
}
