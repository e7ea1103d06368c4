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
    SequencerContent sequencer; // a copy of the edit copy
    int mutes = 0;              // the mute switches as an engine-slot mask
    int fillEveryBars = 0;      // from `fill_every`
    StateSetup setup;
    StoredKitIdentity kit;
    bool limiter = true; // the output limiter's switch, always written
    KitSamples samples;
};

// The state as XML, root `OrvikState` version 9: the setup and kit
// attributes (`sync` and `clockOut` only when not internal and off), the
// limiter's switch, one `PARAM` per parameter, the `SEQUENCER` element with
// the bank and the song (StateSequencer.h), and the `SAMPLES` element when an
// instrument plays a user's sample (StateSamples.h).
std::unique_ptr<juce::XmlElement> writeState(const StateContents& contents);

// Removes the setup properties (scale, view size, output and MIDI switches,
// melodic toms, kit identity, `view` and the sync choices): what a preset
// leaves out.
void removeSetupProperties(juce::XmlElement& state);
} // namespace marrow
