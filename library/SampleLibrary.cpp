/*
 * Opens the sample dialog through FileDialogs and guards its completion with a flag that the
 * completion shares, so the flag outlives the library.
 */
#include "library/SampleLibrary.h"

#include "library/LastFolder.h"

namespace marrow
{
SampleLibrary::SampleLibrary(std::unique_ptr<FileDialogs> fileDialogs) : dialogs(std::move(fileDialogs)) {}

SampleLibrary::~SampleLibrary()
{
    // Cleared before the dialogs go, so a completion that runs during their destruction already
    // returns early.
    alive->store(false);
    dialogs.reset();
}

void SampleLibrary::chooseSample(const juce::String& instrumentName, Chosen chosen)
{
    dialogs->chooseFileToOpen("Load sample for " + instrumentName, lastFolder(), wildcard,
                              [flag = alive, chosen = std::move(chosen)](const juce::File& file) {
                                  if (!flag->load())
                                      return;
                                  if (file != juce::File())
                                      setLastFolder(file.getParentDirectory());
                                  chosen(file);
                              });
}
} // namespace marrow
