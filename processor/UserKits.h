#pragma once

#include "processor/KitValues.h"
#include "processor/SampleRef.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace marrow
{
// The user's own kits as the processor sees them: names and values, nothing
// of files. The library's kit folder provides them (library/KitFolder.h); a
// processor without them knows only the factory kits.
class UserKits
{
public:
    virtual ~UserKits() = default;

    // Where the kits are kept; created on first use.
    virtual juce::File folder() = 0;

    // The kit names, sorted ignoring case.
    virtual juce::StringArray names() = 0;

    // A kit named `name` ignoring case: its name as stored, its (possibly
    // partial) values and its samples; nothing when there is no such kit or
    // it cannot be read.
    struct Found
    {
        juce::String name;
        KitValues values;
        KitSamples samples;
    };
    virtual std::optional<Found> find(const juce::String& name) = 0;
};
} // namespace marrow
