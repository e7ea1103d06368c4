#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace marrow
{
// The processor's 124 host parameters, built from the engine's parameter
// table with defaults read from a scratch engine: integer positions 0..127 as
// juce::AudioParameterInt, option lists as juce::AudioParameterChoice, on/off
// switches as juce::AudioParameterBool, every id with version hint 1.
//
// `note_map` starts on the catalogue's default ("Drum Rack (36+)") in the
// program and on "General MIDI" in a plug-in, where DAWs lay out drum tracks
// and their drum regions by the General MIDI notes; that choice is also the
// parameter's default there, so a host's "reset to default" keeps it.
enum class NoteMapStart
{
    catalogueDefault,
    generalMidi
};
juce::AudioProcessorValueTreeState::ParameterLayout
createParameterLayout(NoteMapStart noteMap = NoteMapStart::catalogueDefault);

// The choice of `note_map` that selects "General MIDI".
inline constexpr int generalMidiNoteMapChoice = 1;

// The state type of the parameter tree (and root of the saved state).
inline const juce::Identifier parameterTreeStateType{"OrvikState"};
} // namespace marrow
