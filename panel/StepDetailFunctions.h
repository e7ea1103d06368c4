#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/SequencerSettings.h"

#include <juce_core/juce_core.h>

namespace marrow
{
class OrvikProcessor;

// The page's functions for step details, and their part of the snapshot.
// Rows are the texts processor/StateStepDetails.h describes ("" for a row
// whose every step is neutral), per instrument in catalogue order.

// "seqDetails": instrument, then the rows chance, condition, ratchet, timing
// and locks of its lane, then the same five of its fill row. Each row that is
// given and valid replaces the lane's; a missing or invalid one leaves it as
// it was.
void seqDetails(OrvikProcessor& processor, const juce::Array<juce::var>& args);

// "seqSeed": the seed of the chance draws as exactly 16 hexadecimal digits;
// anything else changes nothing.
void seqSeed(OrvikProcessor& processor, const juce::Array<juce::var>& args);

// The rows of every lane as `prob`, `cond`, `ratchet`, `timing`, `locks` and
// `fprob`, `fcond`, `fratchet`, `ftiming`, `flocks` (one row per instrument):
// the snapshot's `seq` and a bank slot ("bankGet") carry them.
void putDetailRows(juce::DynamicObject& object, const Pattern& pattern);

// The snapshot's `seq` gets the rows and `seed` (16 hexadecimal digits).
void putStepDetails(juce::DynamicObject& seq, const Pattern& pattern, const SequencerSettings& settings);

// Reads the rows an object carries into `pattern` (a bank slot put back by
// "bankPut"); a key that is absent, not 11 rows, or a row that is not valid
// leaves those details as they are.
void readDetailRows(const juce::var& object, Pattern& pattern);

// The snapshot's `lockable`: per instrument the ids of the parameters a step
// can lock, lock index i at position i (the instrument's own parameters in
// host order).
juce::var lockableParameterIds();
} // namespace marrow
