#pragma once

#include "processor/StateReader.h"

#include <optional>

namespace marrow
{
// The processor's state block as the host stores it (in "filterState" and
// in saved-state files): the state XML inside JUCE's binary wrapping (a
// magic number, the text's length, the text).

// The XML text inside the wrapping, bounded and checked as UTF-8; nothing
// when the block is not wrapped that way.
std::optional<juce::String> unwrapStateText(const void* data, int size);

// Reads a state block strictly, as setStateInformation does before it
// applies one, changing nothing: nothing when the block is not a state the
// processor would accept.
std::optional<ReadState> readStateBlock(const void* data, int size);
} // namespace marrow
