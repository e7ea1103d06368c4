/*
 * Serves a processor's user kits from one folder, leaving the listing to KitListing and the
 * reading to the KitFiles functions. Listing and finding both get their path from folder(), which
 * settles it once and then keeps it.
 */
#include "library/KitFolder.h"

#include "library/KitFiles.h"
#include "library/KitListing.h"
#include "processor/OrvikProcessor.h"

#include <algorithm>

namespace marrow
{
juce::File KitFolder::folder()
{
    // Held while choosing, so that two threads asking first cannot both choose and create a
    // folder.
    const juce::ScopedLock guard(lock);
    if (!chosen)
        chosen = kitFolder();
    return *chosen;
}

UserKits::Listing KitFolder::names(int maximum)
{
    const auto all = KitListing::shared().names(folder());
    Listing listing;
    listing.total = static_cast<int>(all->size());
    // A negative maximum is raised to 0 before the cast, which would make -1 enormous.
    const auto shown = std::min(all->size(), static_cast<std::size_t>(std::max(0, maximum)));
    for (std::size_t index = 0; index < shown; ++index)
        listing.names.add((*all)[index]);
    return listing;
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
