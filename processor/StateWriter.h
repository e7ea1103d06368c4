#pragma once

#include "processor/StateReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

namespace marrow
{
// Everything a saved state holds, gathered by the processor.
struct StateContents
{
    juce::ValueTree parameters; // a copy of the parameter tree, current values flushed
    Pattern pattern;            // a copy of the edit copy
    int mutes = 0;              // the mute switches as an engine-slot mask
    int fillEveryBars = 0;      // from `fill_every`
    StateSetup setup;
    StoredKitIdentity kit;
    bool limiter = true; // the output limiter's switch, always written
};

// The state as XML, root `OrvikState` version 9: the setup, kit and limiter
// attributes, one `PARAM` per parameter and the `SEQUENCER` element with the
// pattern, in the order the reader and older files expect.
std::unique_ptr<juce::XmlElement> writeState(const StateContents& contents);

// Removes the setup properties (scale, view size, output and MIDI switches,
// melodic toms, kit identity and `view`): what a preset leaves out.
void removeSetupProperties(juce::XmlElement& state);
} // namespace marrow
