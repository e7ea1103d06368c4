/*
 * Runs the export and import dialogs and hands each outcome to the caller's completion. The work
 * after a choice sits in the callback given to the dialog: it checks that the library still
 * exists, answers a cancelled dialog with an empty result, remembers the folder, and then writes
 * or reads. The callbacks hold the shared `alive` flag and their own data, not the library itself,
 * so they can still check the flag after it is gone.
 */
#include "library/KitLibrary.h"

#include "common/BoundedText.h"
#include "common/FileContent.h"
#include "library/KitBundle.h"
#include "library/KitFiles.h"
#include "library/LastFolder.h"

namespace marrow
{
namespace
{
constexpr const char* kitExtension = ".kit";
} // namespace

KitLibrary::KitLibrary(std::unique_ptr<FileDialogs> fileDialogs) : dialogs(std::move(fileDialogs)) {}

KitLibrary::~KitLibrary()
{
    // The flag is cleared before the dialogs go, so a callback that runs while they are being
    // destroyed returns without calling its completion.
    alive->store(false);
    dialogs.reset();
}

void KitLibrary::exportKit(const juce::String& name, const juce::String& kitText, Completion completion)
{
    auto fileName = sanitizeKitName(name);
    if (fileName.isEmpty())
        fileName = "Kit";
    dialogs->chooseFileToSave("Export kit", lastFolder().getChildFile(fileName + kitExtension),
                              juce::String("*") + kitExtension,
                              [flag = alive, text = kitText.replace("\r\n", "\n"),
                               completion = std::move(completion)](const juce::File& chosen) {
                                  if (!flag->load())
                                      return;
                                  if (chosen == juce::File())
                                  {
                                      completion({});
                                      return;
                                  }
                                  auto file = chosen;
                                  // The dialog may return a name typed without the extension:
                                  // "Bass" becomes "Bass.kit", while "BASS.KIT" stays as it is.
                                  if (!file.getFileName().endsWithIgnoreCase(kitExtension))
                                      file = juce::File(file.getFullPathName() + kitExtension);
                                  // Remembered before the write, so the next dialog starts here
                                  // even when writing fails.
                                  setLastFolder(file.getParentDirectory());
                                  completion({replaceFileContent(file, text) ? "Exported" : "Can't write the file"});
                              });
}

void KitLibrary::exportKitBundle(const juce::String& name, BundleWriter writer, Completion completion)
{
    auto fileName = sanitizeKitName(name);
    if (fileName.isEmpty())
        fileName = "Kit";
    dialogs->chooseFileToSave(
        "Export kit", lastFolder().getChildFile(fileName + kitBundleExtension), juce::String("*") + kitBundleExtension,
        [flag = alive, writer = std::move(writer), completion = std::move(completion)](const juce::File& chosen) {
            if (!flag->load())
                return;
            if (chosen == juce::File())
            {
                completion({});
                return;
            }
            auto file = chosen;
            if (!file.getFileName().endsWithIgnoreCase(kitBundleExtension))
                file = juce::File(file.getFullPathName() + kitBundleExtension);
            setLastFolder(file.getParentDirectory());
            // The writer gets the final path and its text becomes the message, so success and
            // failure are both worded by the writer.
            completion({writer(file)});
        });
}

void KitLibrary::importKit(ImportHandler handler, Completion completion, BundleImportHandler bundles)
{
    dialogs->chooseFileToOpen(
        "Import kit", lastFolder(), "*.kit;*.tavrokit;*.tavropreset",
        [flag = alive, handler = std::move(handler), completion = std::move(completion),
         bundles = std::move(bundles)](const juce::File& chosen) {
            if (!flag->load())
                return;
            if (chosen == juce::File())
            {
                completion({});
                return;
            }
            setLastFolder(chosen.getParentDirectory());
            // Bundles are sorted out before any reading, because they are passed on as files and
            // the size limit for kit text does not apply to them here.
            if (chosen.getFileName().endsWithIgnoreCase(kitBundleExtension))
            {
                completion(bundles ? bundles(chosen) : KitCommandResult{"Not a kit file"});
                return;
            }
            const auto bytes = readFileBytes(chosen, static_cast<std::size_t>(maximumKitFileBytes));
            if (!bytes)
            {
                completion({"Can't read the file"});
                return;
            }
            // Bytes that are not UTF-8 text reach the handler as no text, which
            // it refuses as a foreign file.
            const auto text = decodeUtf8(bytes->getData(), bytes->getSize());
            // The base name goes along for content that has no name of its own: "Bass.kit" gives
            // "Bass".
            completion(handler(text.value_or(juce::String()), chosen.getFileNameWithoutExtension()));
        });
}
} // namespace marrow
