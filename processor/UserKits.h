#pragma once

#include "processor/KitValues.h"
#include "processor/SampleRef.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace marrow
{
// The most user kit names the page is given, and the most kits an unnamed
// sound is compared with to find which kit it is: a folder of a hundred
// thousand files must not cost every call (or the first look at a state) a
// read of all of them.
inline constexpr int maximumListedKits = 1000;

// The user's own kits as the processor sees them: names and values, nothing
// of files. The library's kit folder provides them (library/KitFolder.h); a
// processor without them knows only the factory kits.
class UserKits
{
public:
    virtual ~UserKits() = default;

    // Where the kits are kept; created on first use.
    virtual juce::File folder() = 0;

    // The first `maximum` kit names, sorted ignoring case, and how many
    // there are in all.
    struct Listing
    {
        juce::StringArray names;
        int total = 0;
    };
    virtual Listing names(int maximum) = 0;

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
