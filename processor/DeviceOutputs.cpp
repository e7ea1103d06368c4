/*
 * Hands out a cycle's output buffers block by block, moving the pointers on by the frames already
 * taken since beginCycle.
 */
#include "processor/DeviceOutputs.h"

#include <algorithm>

namespace marrow
{
void DeviceOutputLink::beginCycle(const Pairs& pairs, int frames) noexcept
{
    cycle = pairs;
    cycleFrames = std::max(0, frames);
    position = 0;
    inCycle = true;
}

void DeviceOutputLink::endCycle() noexcept
{
    cycle = {};
    inCycle = false;
}

DeviceOutputLink::Pairs DeviceOutputLink::takeBlock(int frames) noexcept
{
    Pairs block{};
    // A block reaching past the cycle's end gets empty pairs and leaves the position unmoved.
    if (!inCycle || frames <= 0 || position + frames > cycleFrames)
        return block;
    for (std::size_t i = 0; i < block.size(); ++i)
        if (cycle[i].left != nullptr && cycle[i].right != nullptr)
            block[i] = {cycle[i].left + position, cycle[i].right + position};
    position += frames;
    return block;
}
} // namespace marrow
