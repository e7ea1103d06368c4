/*
 * Computes the data folder as a path only, handing the system's per-user application data
 * directory to the general version.
 */
#include "common/DataFolder.h"

namespace marrow
{
juce::File tavroDataFolder()
{
    return tavroDataFolderBelow(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
}

juce::File tavroDataFolderBelow(const juce::File& base)
{
    return base.getChildFile("Marrow Works").getChildFile("Tavro");
}
} // namespace marrow
