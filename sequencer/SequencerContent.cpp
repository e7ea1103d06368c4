#include "sequencer/SequencerContent.h"

namespace marrow
{

bool SequencerContent::isEmpty(int slot) const
{
    return names[static_cast<std::size_t>(slot)].empty() && pattern(slot) == Pattern{};
}

void normalise(SequencerContent& content)
{
    content.patterns.resize(bankSize);
    for (auto& pattern : content.patterns)
        normalise(pattern);
    normalise(content.song);
    normalise(content.settings);
}

std::string slotLabel(int slot)
{
    return std::string(1, slot < bankSize / 2 ? 'A' : 'B') + std::to_string(slot % (bankSize / 2) + 1);
}

} // namespace marrow
