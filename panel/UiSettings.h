#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace marrow
{
// The user-interface settings: one JSON object kept as single-line text
// under the key "ui" of UI.settings in "Marrow Works/Tavro" below the
// per-user application data folder (~/.config on Linux). The page keeps its
// preferences there ("iface" and whatever else it sends); the program keeps
// the editor size ("winW", "winH") and the start-with-last-state switch
// ("startLast"). Every operation opens the file anew; nothing is cached.
// Message thread only.

juce::File uiSettingsFile();

// The page's interface variants, exactly as the page names them (the page's
// own list is in web/src/api.ts; a test checks that both agree). Any other
// stored value reaches the page as "lumen".
const std::array<const char*, 4>& interfaceVariants();

// The settings object kept in `file`: a new empty object when there is no
// file or no "ui" value; nothing when the file is refused: too large or too
// deeply nested to read safely, or a "ui" value that is not strict JSON
// (nested at most 64 deep) or not an object.
std::optional<juce::var> readStoredUiSettings(const juce::File& file);

// The settings object, a new empty one when there is none. When the file is
// refused, the object holds only "startLast": false: settings that cannot be
// read never switch on the start with the last state that the user may have
// switched off. The object is the caller's own.
juce::var readUiSettings();

// Stores the object as single-line JSON (at most 15 decimal places) and
// writes the file if that changed it. What is written always reads back:
// an object JSON cannot hold as it is (a member without a name) or a file
// that would be larger than maximumUiSettingsBytes is refused, and nothing is
// written. A refused file is first kept aside as "UI.settings.damaged"
// (standard error says so), and the new file holds only the object, with
// "startLast" false unless the object sets it. A failed write leaves the
// previous file (a refused one too) and says so on standard error; the
// result's message is the reason.
juce::Result writeUiSettings(const juce::var& settings);

// "startLast" when it is a boolean; false when the file is refused; true
// otherwise.
bool readStartLast();

// The settings as handed to the page: "iface" is always one of "keypad",
// "glyph", "lumen" or "blocks" ("lumen" for anything else) and
// "pluginIface" is left out.
juce::var makePageSettings();

// The largest UI.settings the program reads.
inline constexpr juce::int64 maximumUiSettingsBytes = 1024 * 1024;
} // namespace marrow
