#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrow
{
// Starts dragging one file out of the program from `source` (a component on
// screen), offering a copy only: on Linux an XDND drag with the file as a
// "text/uri-list", which file managers and audio programs accept. True when
// the drag started; false without a file or a window, or when another drag
// holds the pointer.
bool startFileDrag(juce::Component& source, const juce::File& file);
} // namespace marrow
