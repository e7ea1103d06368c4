#pragma once

// Host parameter defaults, read from a freshly initialised engine instead of
// a table of their own, so that they always match the engine's initial
// physical values.

#include "catalogue/ParameterCatalogue.h"
#include "engine/ParameterKeys.h"
#include "engine/SoundEngine.h"

#include <array>
#include <string_view>

namespace marrow
{
// The default of a catalogue key read from an initialised engine: the
// nearest integer of the engine's value for a discrete key, the controller
// position for a key with a controller row, otherwise the engine's value
// (0 when it has none).
float catalogueDefault(const SoundEngine& engine, std::string_view key) noexcept;

// Defaults of all 124 parameters in host order, read from a scratch engine
// initialised at 44100 Hz without samples (allocated here and released before
// returning); the 13 appended parameters default to 0 (off). Not for the
// audio thread.
std::array<float, parameterCount> deriveParameterDefaults();
} // namespace marrow
