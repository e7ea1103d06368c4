#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace marrow
{
// The program's file dialogs, behind one small interface so that the file
// commands can be driven without a display. The program uses the native
// dialogs (makeNativeFileDialogs); tests answer the requests themselves.
//
// One object shows at most one dialog at a time: asking for another one
// replaces (and cancels) the dialog that is open. Every answer arrives later,
// on the message thread, as the chosen file or File() when the user
// cancelled. Destroying the object closes its dialog; its answer is then
// never delivered.
class FileDialogs
{
public:
    using Chosen = std::function<void(const juce::File& chosen)>;

    virtual ~FileDialogs() = default;

    // A save dialog showing `initialFile` (its folder and proposed name),
    // filtered by `wildcard` ("*.mid"), asking before it overwrites a file.
    virtual void chooseFileToSave(const juce::String& title, const juce::File& initialFile,
                                  const juce::String& wildcard, Chosen chosen) = 0;

    // An open dialog starting in `folder`, filtered by `wildcard`
    // ("*.mid;*.midi").
    virtual void chooseFileToOpen(const juce::String& title, const juce::File& folder, const juce::String& wildcard,
                                  Chosen chosen) = 0;

    // Closes the open dialog, if any, without an answer.
    virtual void close() = 0;
};

// The system's own dialogs through juce::FileChooser in its asynchronous
// form: zenity or kdialog where installed, JUCE's own dialog otherwise.
std::unique_ptr<FileDialogs> makeNativeFileDialogs();
} // namespace marrow
