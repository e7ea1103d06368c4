/*
 * Splits one device cycle's MIDI input into consecutive blocks, each taken with takeBlock()
 * between beginCycle() and endCycle().
 */
#include "processor/DeviceMidi.h"

namespace marrow
{
void DeviceMidiLink::beginCycle(std::span<const DeviceMidiEvent> input, DeviceMidiWriter* output) noexcept
{
    events = input;
    next = 0;
    position = 0;
    writer = output;
    inCycle = true;
}

void DeviceMidiLink::endCycle() noexcept
{
    events = {};
    next = 0;
    position = 0;
    writer = nullptr;
    inCycle = false;
}

DeviceMidiLink::Block DeviceMidiLink::takeBlock(int frames) noexcept
{
    if (!inCycle)
        return {};

    Block block;
    block.offset = position;
    block.output = writer;
    position += frames > 0 ? frames : 0;

    // Events must be in frame order, as the scan stops at the first later one: blocks of 64 put
    // frame 63 in the first and 64 in the second.
    const std::size_t first = next;
    while (next < events.size() && events[next].frame < position)
        ++next;
    block.input = events.subspan(first, next - first);
    return block;
}
} // namespace marrow
