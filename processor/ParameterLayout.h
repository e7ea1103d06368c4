#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace marrow
{
// The processor's 124 host parameters, built from the engine's parameter
// table with defaults read from a scratch engine: integer positions 0..127 as
// juce::AudioParameterInt, option lists as juce::AudioParameterChoice, on/off
// switches as juce::AudioParameterBool, every id with version hint 1.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The state type of the parameter tree (and root of the saved state).
inline const juce::Identifier parameterTreeStateType{"OrvikState"};
} // namespace marrow
