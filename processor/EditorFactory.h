#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace marrow
{
class OrvikProcessor;

// Makes the processor's editor. The panel makes editors (panel/OrvikEditor.h,
// makeEditorFactory), so the processor needs nothing from the layers above
// it; the application gives each processor it creates a factory holding what
// the editor needs of the program around it. A processor given none
// (offline copies, tests) makes the panel's plain editor, which has nothing
// of a program around it.
using EditorFactory = std::function<juce::AudioProcessorEditor*(OrvikProcessor&)>;

// The panel's plain editor (panel/OrvikEditor.cpp).
juce::AudioProcessorEditor* createEditorFor(OrvikProcessor& processor);
} // namespace marrow
