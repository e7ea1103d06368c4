#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>

#include <string>

namespace tavrotest
{
// A new empty folder below the system's temporary folder, named by mkdtemp so
// that tests running at the same time in other processes never share one
// (looking for a name that is free and then making it would let two of them
// pick the same name, and the first to finish would delete the other's files).
inline juce::File makeUniqueTempFolder(const char* prefix)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string pattern = base.getChildFile(juce::String(prefix) + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp(pattern.data()) == nullptr)
        return base.getNonexistentChildFile(prefix, {}, false); // the test fails on its own when this is taken
    return juce::File(pattern);
}

// A fresh empty folder below the system's temporary folder, deleted with its
// contents at the end of the test.
struct TempFolder
{
    TempFolder() : folder(makeUniqueTempFolder("tavro-test")) { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    juce::File operator/(const juce::String& name) const { return folder.getChildFile(name); }

    juce::File folder;
};
} // namespace tavrotest
