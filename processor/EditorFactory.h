#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace marrow
{
class OrvikProcessor;

// The processor's editor, made by the panel (panel/OrvikEditor.cpp), so the
// processor needs nothing from the layer above it.
juce::AudioProcessorEditor* createEditorFor(OrvikProcessor& processor);
} // namespace marrow
