#pragma once

#include <juce_core/juce_core.h>

namespace tavrotest
{
// A fresh empty folder below the system's temporary folder, deleted with its
// contents at the end of the test.
struct TempFolder
{
    TempFolder()
        : folder(
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavro-test", {}, false))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    juce::File operator/(const juce::String& name) const { return folder.getChildFile(name); }

    juce::File folder;
};
} // namespace tavrotest
