/*
 * Moves the processor's state between memory and a file chosen in a dialog. Both directions return
 * as soon as the dialog is asked for; the work happens in the callback, which first remembers the
 * chosen file as the next starting place. Loading then checks the bytes in stages, and the
 * processor is touched only after the last check has passed.
 */
#include "app/StateFiles.h"

#include "common/FileContent.h"
#include "processor/StateBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrow
{
namespace
{
constexpr const char* lastFileKey = "lastStateFile";

void showWarningBox(const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}

void remember(juce::PropertySet* settings, const juce::File& chosen)
{
    if (settings != nullptr)
        settings->setValue(lastFileKey, chosen.getFullPathName());
}
} // namespace

// An empty function is replaced by the message box, so later calls can use the member without
// testing it.
StateFiles::StateFiles(std::unique_ptr<FileDialogs> dialogsIn, ShowWarning warnIn)
    : dialogs(std::move(dialogsIn)), warn(warnIn ? std::move(warnIn) : ShowWarning(showWarningBox))
{}

juce::File stateFileDialogStart(const juce::PropertySet* settings)
{
    const auto stored = settings != nullptr ? settings->getValue(lastFileKey) : juce::String();
    // A missing entry reads as an empty string, which is no absolute path and so leads to the
    // documents folder.
    if (juce::File::isAbsolutePath(stored))
        return juce::File(stored);
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

void StateFiles::save(juce::AudioProcessor& processor, juce::PropertySet* settings)
{
    dialogs->chooseFileToSave("Save current state", stateFileDialogStart(settings), {},
                              [this, &processor, settings](const juce::File& chosen) {
                                  // An empty file means that nothing was chosen; the remembered
                                  // place stays as it was.
                                  if (chosen == juce::File())
                                      return;
                                  remember(settings, chosen);
                                  juce::MemoryBlock state;
                                  processor.getStateInformation(state);
                                  if (!replaceFileContent(chosen, state.getData(), state.getSize()))
                                      warn("Error whilst saving", "Couldn't write to the specified file!");
                              });
}

void StateFiles::load(juce::AudioProcessor& processor, juce::PropertySet* settings)
{
    dialogs->chooseFileToOpen(
        "Load a saved state", stateFileDialogStart(settings), {},
        [this, &processor, settings](const juce::File& chosen) {
            if (chosen == juce::File())
                return;
            remember(settings, chosen);
            const bool tooLarge = chosen.getSize() > static_cast<juce::int64>(maximumStateFileBytes);
            // A file one byte over the limit is not read: the result is empty, the read error
            // below is skipped because the file is too large, and the size becomes 0, so the
            // second message is shown.
            const auto bytes = tooLarge ? std::nullopt : readFileBytes(chosen, maximumStateFileBytes);
            if (!tooLarge && !bytes)
            {
                warn("Error whilst loading", "Couldn't read from the specified file!");
                return;
            }
            const int size = bytes ? static_cast<int>(bytes->getSize()) : 0;
            // Checked beforehand because setStateInformation() returns nothing that could report a
            // refusal.
            if (!bytes || !readStateBlock(bytes->getData(), size))
            {
                warn("Error whilst loading",
                     "This file is not a saved Tavro state, or it is damaged. Nothing was changed.");
                return;
            }
            processor.setStateInformation(bytes->getData(), size);
        });
}
} // namespace marrow
