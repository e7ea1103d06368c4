#pragma once

#include "processor/UserKits.h"

#include <memory>

namespace marrow
{
class OrvikProcessor;

// The user kits of one kit folder (library/KitFiles.h), for a processor. The
// folder is chosen (and created) on first use unless it was given.
class KitFolder : public UserKits
{
public:
    KitFolder() = default;
    explicit KitFolder(const juce::File& given) : chosen(given) {}

    juce::File folder() override;
    Listing names(int maximum) override;
    std::optional<Found> find(const juce::String& name) override;

private:
    juce::CriticalSection lock;
    std::optional<juce::File> chosen;
};

// Gives `processor` the kits of `folder` (tests, private instances).
void useKitFolder(OrvikProcessor& processor, const juce::File& folder);

// Gives `processor` the user's own kit folder.
void useUserKitFolder(OrvikProcessor& processor);
} // namespace marrow
