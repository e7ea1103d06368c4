#include "library/FileDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrow
{
namespace
{
// juce::FileChooser in its asynchronous form. A chooser that is replaced or
// closed is deleted on a later turn of the message loop, never inside its
// own callback, and its answer is dropped: only the dialog that is current
// when it closes reaches the caller.
class NativeFileDialogs final : public FileDialogs
{
public:
    ~NativeFileDialogs() override { close(); }

    void chooseFileToSave(const juce::String& title, const juce::File& initialFile, const juce::String& wildcard,
                          Chosen chosen) override
    {
        launch(std::make_unique<juce::FileChooser>(title, initialFile, wildcard, true),
               juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                   | juce::FileBrowserComponent::warnAboutOverwriting,
               std::move(chosen));
    }

    void chooseFileToOpen(const juce::String& title, const juce::File& folder, const juce::String& wildcard,
                          Chosen chosen) override
    {
        launch(std::make_unique<juce::FileChooser>(title, folder, wildcard, true),
               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, std::move(chosen));
    }

    void close() override
    {
        current.reset();
        if (chooser != nullptr)
        {
            std::shared_ptr<juce::FileChooser> retired(std::move(chooser));
            juce::MessageManager::callAsync([retired] {});
        }
    }

private:
    void launch(std::unique_ptr<juce::FileChooser> next, int flags, Chosen chosen)
    {
        close();
        current = std::make_shared<Chosen>(std::move(chosen));
        chooser = std::move(next);
        chooser->launchAsync(flags, [answer = std::weak_ptr<Chosen>(current)](const juce::FileChooser& closed) {
            const auto handler = answer.lock();
            if (handler == nullptr)
                return;
            // The dialog has finished; the handler may open the next one.
            const auto result = closed.getResult();
            (*handler)(result);
        });
    }

    std::unique_ptr<juce::FileChooser> chooser;
    std::shared_ptr<Chosen> current;
};
} // namespace

std::unique_ptr<FileDialogs> makeNativeFileDialogs()
{
    return std::make_unique<NativeFileDialogs>();
}
} // namespace marrow
