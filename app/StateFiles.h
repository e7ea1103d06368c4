#pragma once

#include "common/BoundedText.h"
#include "library/FileDialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace marrow
{
// The host's saved-state files: the processor's state block, byte for byte,
// in a file the user chooses. The dialogs start at the file chosen last
// ("lastStateFile" in the host's settings) or in the documents folder, with
// no file pattern. Saving replaces the file through a temporary file and a
// rename, so a failed save leaves the old file whole. Loading reads at most
// maximumStateFileBytes and hands the block to the processor only when it
// holds a state the processor accepts; anything else is refused with a
// message and changes nothing.
//
// One dialog at a time: opening one replaces the open one. Destroying the
// object closes its dialog unanswered, so the processor and the settings
// given to save() and load() need only outlive it. Message thread.
class StateFiles
{
public:
    using ShowWarning = std::function<void(const juce::String& title, const juce::String& text)>;

    // Warnings go to an asynchronous message box unless `warn` is given.
    explicit StateFiles(std::unique_ptr<FileDialogs> dialogs, ShowWarning warn = {});

    // "Save current state": asks for a file (warning before it overwrites
    // one), then writes the processor's state block into it.
    void save(juce::AudioProcessor& processor, juce::PropertySet* settings);

    // "Load a saved state": asks for a file, then loads the state in it.
    void load(juce::AudioProcessor& processor, juce::PropertySet* settings);

private:
    std::unique_ptr<FileDialogs> dialogs;
    ShowWarning warn;
};

// The largest saved-state file read: the largest state text and its wrapping.
inline constexpr std::size_t maximumStateFileBytes = maximumTextBytes + 64;

// Where the state file dialogs start: the file stored under "lastStateFile"
// when it names one by its full path, else the user's documents folder.
juce::File stateFileDialogStart(const juce::PropertySet* settings);
} // namespace marrow
