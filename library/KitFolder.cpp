#include "library/KitFolder.h"

#include "library/KitFiles.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
juce::File KitFolder::folder()
{
    const juce::ScopedLock guard(lock);
    if (!chosen)
        chosen = kitFolder();
    return *chosen;
}

juce::StringArray KitFolder::names()
{
    return listKits(folder());
}

std::optional<UserKits::Found> KitFolder::find(const juce::String& name)
{
    const auto where = folder();
    const auto listed = findKitName(where, name);
    if (listed.isEmpty())
        return std::nullopt;
    Found found{listed, {}, {}};
    if (!loadKit(where, listed, found.values, &found.samples))
        return std::nullopt;
    return found;
}

void useKitFolder(OrvikProcessor& processor, const juce::File& folder)
{
    processor.useUserKits(std::make_shared<KitFolder>(folder));
}

void useUserKitFolder(OrvikProcessor& processor)
{
    processor.useUserKits(std::make_shared<KitFolder>());
}
} // namespace marrow
