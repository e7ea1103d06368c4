/*
 * Tests a bank slot against the defaults and brings the whole content into range.
 */
#include "sequencer/SequencerContent.h"

namespace marrow
{

bool SequencerContent::isEmpty(int slot) const
{
    return names[static_cast<std::size_t>(slot)].empty() && pattern(slot) == Pattern{};
}

void normalise(SequencerContent& content)
{
    // Indexing by slot is unchecked, so the vector must hold exactly bankSize patterns.
    content.patterns.resize(bankSize);
    for (auto& pattern : content.patterns)
        normalise(pattern);
    normalise(content.song);
    normalise(content.settings);
}

} // namespace marrow
