#pragma once

#include "processor/KitModel.h"
#include "processor/SampleRef.h"
#include "sequencer/SequencerContent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace marrow
{
// The format version the state writer produces; the reader takes 1 to 9.
inline constexpr int stateFormatVersion = 9;

// The longest view text of the page that a state keeps.
inline constexpr int maximumViewTextLength = 512;

// The setup properties of a saved state, already clamped.
struct StateSetup
{
    float uiScale = 1.0f;
    int uiWidth = 0;
    int uiHeight = 0;
    // Written only by a processor with the capability; read as stored, and
    // applied only by a processor with the capability.
    bool separateOutputsCapability = false;
    bool separateOutputs = false;
    bool midiOutput = false;
    bool melodicToms = false;
    // The page's view text (`view`); longer texts are not read.
    std::optional<juce::String> view;
};

// A saved state that passed every check, ready to be applied.
struct ReadState
{
    int version = 0;
    // Root `OrvikState` with one `PARAM` (id, value) per catalogue parameter,
    // in parameter order; the mute switches, `fill` and `fill_every` are not
    // among them.
    juce::ValueTree parameters;
    // The default bank, song and settings with everything the state
    // provides; the settings' `mutes` and `fillEvery` carry the mute switches
    // and the automatic fill setting, `sync` and `clockOut` the sync choices
    // (setup). A state of version 8 or older fills slot 0 and plays internal.
    SequencerContent sequencer;
    StateSetup setup;
    StoredKitIdentity kit;
    // The output limiter (`limiter`, from version 9): off when the state does
    // not say, as every state saved before it existed.
    bool limiter = false;
    // The user's samples (version 9 on; none before).
    KitSamples samples;
};

// Reads a saved state (root `OrvikState`, versions 1 to 9) strictly: any
// missing required attribute, malformed or out-of-range value, unknown or
// duplicate parameter, foreign child element, missing catalogue parameter,
// unknown sync source or a bank or song that StateSequencer.h refuses
// refuses the whole state. Parameters added in later versions (pans, hat
// choke, ping-pong, and the bass drum sends before version 5) are filled in
// with their defaults. Changes nothing anywhere.
std::optional<ReadState> readState(const juce::XmlElement& root);
} // namespace marrow
