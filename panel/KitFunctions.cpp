/*
 * Carries out the page's kit commands and answers each with a freshly made kit list. Load, save,
 * save-as and delete run at once through runImmediate, while export and import hand their work to
 * the side's kit library as callbacks. Both routes end in the same answer lambda.
 */
#include "panel/KitFunctions.h"

#include "library/KitBundle.h"
#include "library/KitCommands.h"
#include "library/KitFiles.h"
#include "library/KitLibrary.h"
#include "panel/NativeArguments.h"
#include "panel/PanelSide.h"
#include "panel/StateSnapshot.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
namespace
{
// Argument 0 is the command itself, so the size checks count it: "load" needs three entries, and
// ["load", "f"] falls through to the empty result.
KitCommandResult runImmediate(const juce::String& command, const juce::Array<juce::var>& args,
                              OrvikProcessor& processor)
{
    if (command == "load" && args.size() >= 3)
        return kitLoad(processor, kitSourceFromCode(argumentText(args, 1)), argumentText(args, 2));
    if (command == "save")
        return kitSave(processor);
    if (command == "saveAs" && args.size() >= 2)
        return kitSaveAs(processor, argumentText(args, 1));
    if (command == "delete" && args.size() >= 2)
        return kitDelete(processor, argumentText(args, 1));
    return {};
}
} // namespace

void kitCommand(const juce::Array<juce::var>& args, NativeFunctionCompletion completion, OrvikProcessor& processor,
                PanelSide& side)
{
    const auto command = argumentText(args, 0);
    // The kit library drops its dialog's answer when it is destroyed with
    // the side, so the processor (which outlives every editor) is safe here.
    auto answer = [&processor, completion](const KitCommandResult& result) {
        // The list is built when the answer runs, not when the command arrives, so after an import
        // it reflects the processor as the dialog left it.
        completion(makeKitList(processor, result.message, result.reload));
    };

    if (command == "export")
    {
        const auto state = processor.kitState();
        const auto name = state.name.isNotEmpty() ? state.name : juce::String("Kit");
        const auto samples = processor.currentKitSamples();
        // A kit whose instruments play samples travels as a bundle with them.
        if (samples != KitSamples{})
        {
            // The name, values and samples are captured by value before the dialog opens, so edits
            // made while it is open don't reach the bundle.
            side.kitLibrary().exportKitBundle(
                name,
                [name, values = processor.currentKitValues(), samples](const juce::File& target) {
                    juce::StringArray leftOut;
                    if (!writeKitBundle(target, name, values, samples, leftOut))
                        return juce::String("Can't write the file");
                    // Samples left out don't fail the export; with two of them the message reads
                    // "Exported without a, b".
                    return leftOut.isEmpty() ? juce::String("Exported")
                                             : "Exported without " + leftOut.joinIntoString(", ");
                },
                std::move(answer));
            // The answer has been moved away, so falling through to the last line would use it
            // again.
            return;
        }
        side.kitLibrary().exportKit(name, writeKitText(name, processor.currentKitValues()), std::move(answer));
        return;
    }
    if (command == "import")
    {
        // The library gets one callback for a kit's text and another for a bundle file.
        side.kitLibrary().importKit(
            [&processor](const juce::String& text, const juce::String& fileBaseName) {
                return kitImport(processor, text, fileBaseName);
            },
            std::move(answer), [&processor](const juce::File& bundle) { return kitImportBundle(processor, bundle); });
        return;
    }
    answer(runImmediate(command, args, processor));
}
} // namespace marrow
