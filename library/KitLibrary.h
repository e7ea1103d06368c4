#pragma once

#include "library/FileDialogs.h"
#include "library/KitCommands.h"

#include <atomic>
#include <functional>
#include <memory>

namespace marrow
{
// The kit export and import dialogs of the "kits" commands "export" and
// "import". Holds at most one dialog; a new one replaces the open one.
// Message thread only; once the library is destroyed no completion runs.
class KitLibrary
{
public:
    // Turns the chosen file's text and base name into the import's result
    // (kitImport in KitCommands.h is the program's handler).
    using ImportHandler = std::function<KitCommandResult(const juce::String& text, const juce::String& fileBaseName)>;
    // Turns a chosen kit bundle into the import's result (kitImportBundle).
    using BundleImportHandler = std::function<KitCommandResult(const juce::File& bundle)>;
    // Writes a kit bundle to the chosen file and returns the message.
    using BundleWriter = std::function<juce::String(const juce::File& target)>;
    using Completion = std::function<void(const KitCommandResult& result)>;

    explicit KitLibrary(std::unique_ptr<FileDialogs> dialogs);
    ~KitLibrary();

    KitLibrary(const KitLibrary&) = delete;
    KitLibrary& operator=(const KitLibrary&) = delete;

    // Offers "<name>.kit" ("Kit.kit" when the sanitised name is empty) in the
    // last folder and writes `kitText` to the chosen file: "Exported", "Can't
    // write the file", or the empty message when cancelled.
    void exportKit(const juce::String& name, const juce::String& kitText, Completion completion);

    // Offers "<name>.tavrokit" ("Kit.tavrokit" when the sanitised name is
    // empty) in the last folder and has `writer` write the bundle to the
    // chosen file: its message, or the empty message when cancelled.
    void exportKitBundle(const juce::String& name, BundleWriter writer, Completion completion);

    // Lets the user pick a kit file, a kit bundle or a preset document. A
    // bundle (".tavrokit") goes to `bundles` (refused as "Not a kit file"
    // without one); anything else is read as text for `handler`: the
    // handler's result, "Can't read the file" for a file above 1 MiB or one
    // that cannot be read as text, or the empty message when cancelled.
    void importKit(ImportHandler handler, Completion completion, BundleImportHandler bundles = {});

private:
    std::unique_ptr<FileDialogs> dialogs;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};
} // namespace marrow
