#pragma once

// The parameters a step can lock, per engine slot: lock index i is the i-th
// of the slot's instrument's own parameters in host order
// (instrumentParameterIds), resolved to engine handles once so that the
// audio thread turns a stored lock into a value without comparing strings.

#include "engine/SoundEngine.h"

namespace marrow
{
// Resolved from a freshly initialised engine (its values are the defaults).
// Not for the audio thread.
LockableParameters resolveLockableParameters(const SoundEngine& freshEngine);
} // namespace marrow
