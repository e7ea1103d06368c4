#include "processor/OrvikProcessor.h"

// What the processor keeps for the page (its view text) and what the
// application gives it of the program around it (the standalone host, the
// update checker).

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

void OrvikProcessor::useStandaloneHost(std::shared_ptr<StandaloneHost> standalone)
{
    const juce::ScopedLock guard(serviceLock);
    host = std::move(standalone);
}

std::shared_ptr<StandaloneHost> OrvikProcessor::standaloneHost() const
{
    const juce::ScopedLock guard(serviceLock);
    return host;
}

void OrvikProcessor::useUpdateSource(std::shared_ptr<UpdateSource> source)
{
    const juce::ScopedLock guard(serviceLock);
    updates = std::move(source);
}

std::shared_ptr<UpdateSource> OrvikProcessor::updateSource() const
{
    const juce::ScopedLock guard(serviceLock);
    return updates;
}
} // namespace marrow
