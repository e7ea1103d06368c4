#include "processor/OrvikProcessor.h"

// What the processor keeps for the page (its view text) and what the
// application gives it (the factory of its editor).

namespace marrow
{
void OrvikProcessor::setView(std::optional<juce::String> text)
{
    const juce::ScopedLock guard(serviceLock);
    viewText = std::move(text);
}

std::optional<juce::String> OrvikProcessor::view() const
{
    const juce::ScopedLock guard(serviceLock);
    return viewText;
}

void OrvikProcessor::useEditorFactory(EditorFactory factory)
{
    editorFactory = std::move(factory);
}
} // namespace marrow
