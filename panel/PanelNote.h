#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace marrow
{
// The page's diagnostic line, from its "panelNote" native function: argument
// 0 as text (empty when absent), written as "Marrow Works panel: " + text and
// a line feed, then flushed. Control characters in the text become spaces,
// so one note is always one line.
void writePanelNote(const juce::Array<juce::var>& args, std::ostream& stream);
} // namespace marrow
