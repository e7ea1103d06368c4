#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// Tavro's per-user data folder, "Marrow Works/Tavro" below the per-user
// application data folder (~/.config on Linux). Its settings files and the
// kit folder live there. Not created here.
juce::File tavroDataFolder();

// The same folder below another base folder (a real home's ".config", a
// test's own folder).
juce::File tavroDataFolderBelow(const juce::File& base);
} // namespace marrow
