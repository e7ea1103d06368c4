/*
 * Turns the processor's state into preset text and puts such text back, answering a restore with
 * one kit list whichever way it goes.
 */
#include "panel/UndoPoints.h"

#include "library/KitCommands.h"
#include "library/PresetDocument.h"
#include "panel/NativeArguments.h"
#include "panel/StateSnapshot.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
juce::var undoPoint(OrvikProcessor& processor)
{
    return writePresetDocument(processor);
}

void restoreUndoPoint(const juce::Array<juce::var>& args, NativeFunctionCompletion completion,
                      OrvikProcessor& processor)
{
    const auto text = argumentText(args, 0).toStdString();
    const auto read = readPresetDocument(text.data(), text.size());
    // The short circuit asks for state() only when a document was read.
    if (read.document == nullptr || !processor.applyPresetState(*read.state()))
    {
        completion(makeKitList(processor, "Can't undo the load"));
        return;
    }
    // Reached only once the state was accepted, so a refused text leaves the kit's identity alone.
    kitIdentify(processor, kitSourceFromCode(argumentText(args, 1)), argumentText(args, 2));
    completion(makeKitList(processor, {}, true));
}
} // namespace marrow
