#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// The private folder that files dragged out of the editor are written to: a
// child of a temporary folder named "Marrow Works Tavro " and 64 random bits
// in hexadecimal, chosen on first use, created readable by this user only
// (mode 0700) and removed with its contents when the object goes.
class DragFolder
{
public:
    // Below the system's temporary folder (TMPDIR, else /tmp).
    DragFolder();
    explicit DragFolder(const juce::File& parent);
    ~DragFolder();

    DragFolder(const DragFolder&) = delete;
    DragFolder& operator=(const DragFolder&) = delete;

    // The folder's path, chosen on the first call and kept.
    juce::File path();

    // Writes `bytes` to the file `name` in the folder, replacing it in one
    // step; creates the folder first. The written file, or File() when the
    // folder cannot be made private or the write fails.
    juce::File write(const juce::String& name, const juce::MemoryBlock& bytes);

private:
    bool makePrivateFolder();

    juce::File parent;
    juce::File chosen;
    bool created = false;
};
} // namespace marrow
