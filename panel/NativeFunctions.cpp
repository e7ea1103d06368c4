/*
 * Binds the names the page can call to code working on the processor and on the side that serves
 * the page. Small handlers here check their arguments and act directly; the rest forward to the
 * pattern, kit, sample, bank and exchange functions. Each registered function receives the page's
 * arguments and a completion, which is called at once or passed on to code that may answer later.
 */
#include "panel/NativeFunctions.h"

#include "library/ExportLength.h"
#include "library/FileExchange.h"
#include "panel/AppActions.h"
#include "panel/BankFunctions.h"
#include "panel/KitFunctions.h"
#include "panel/NativeArguments.h"
#include "panel/PanelNote.h"
#include "panel/PanelSide.h"
#include "panel/PatternFunctions.h"
#include "panel/SampleFunctions.h"
#include "panel/StateSnapshot.h"
#include "panel/StepDetailFunctions.h"
#include "panel/UndoPoints.h"
#include "processor/OrvikProcessor.h"
#include "processor/StateReader.h"

#include <cmath>
#include <iostream>

namespace marrow
{
namespace
{
using Args = juce::Array<juce::var>;
using Done = NativeFunctionCompletion;

// A function that does its work and completes with nothing.
template <typename Work>
NativeFunction completingEmpty(Work work)
{
    // The work is copied into the returned function, and the completion follows it, so the page
    // hears back only after the effect has taken place.
    return [work](const Args& args, Done done) {
        work(args);
        done({});
    };
}

// The result can be null when no parameter has the given ID, so both callers test it before use.
juce::RangedAudioParameter* parameterNamed(OrvikProcessor& processor, const Args& args)
{
    return processor.parameters().getParameter(argumentText(args, 0));
}

void setParam(OrvikProcessor& processor, const Args& args)
{
    // A missing value would read as 0 and pull the parameter down to its minimum, so a short call
    // is dropped.
    if (args.size() < 2)
        return;
    auto* parameter = parameterNamed(processor, args);
    // The value is the normalised position, not the parameter's own unit: 1.7 is stored as 1.0 and
    // -0.2 as 0.0. Clamping would let a NaN through, because every comparison with it is false.
    const double value = argumentDouble(args, 1);
    // A value that is not a number would stick in the parameter; it is ignored.
    if (parameter != nullptr && !std::isnan(value))
        parameter->setValueNotifyingHost(static_cast<float>(std::clamp(value, 0.0, 1.0)));
}

void gesture(OrvikProcessor& processor, const Args& args)
{
    // Without this check a missing flag would read as false and end a gesture that may not have
    // begun.
    if (args.size() < 2)
        return;
    if (auto* parameter = parameterNamed(processor, args))
    {
        // True opens the gesture and false closes it; nothing here tracks open gestures, so the
        // page must send the two in pairs.
        if (argumentBool(args, 1))
            parameter->beginChangeGesture();
        else
            parameter->endChangeGesture();
    }
}

void viewState(OrvikProcessor& processor, const Args& args)
{
    const auto view = argumentAt(args, 0);
    // Anything but a string, or a string over the limit, leaves the stored view as it was.
    if (view.isString() && view.toString().length() <= maximumViewTextLength)
        processor.setView(view.toString());
}

// What plays goes out unless the page says: the song while song mode plays
// a chain, the current pattern otherwise.
void dragMidi(OrvikProcessor& processor, PanelSide& side, const Args& args, Done done)
{
    const auto what = argumentText(args, 0);
    // Song mode with an empty chain doesn't count as playing a song, so the default is then the
    // pattern.
    const bool songPlays = processor.settingsCopy().songMode && processor.songCopy().count > 0;
    // An explicit "song" or "pattern" wins over what plays. With an empty argument, song mode on
    // and a chain count of 3, the song is written; with song mode off, the pattern.
    const bool asSong = what == "song" || (what != "pattern" && songPlays);
    const auto file =
        processor.writeDragMidi(asSong ? OrvikProcessor::DragWhat::song : OrvikProcessor::DragWhat::pattern);
    // The file must exist on disk before a drag can offer it; if writing left none, no drag is
    // tried and the page gets false. Otherwise it gets the side's own result, which is also false
    // where there is no window.
    done(file.existsAsFile() && side.dragFileOut(file));
}

void update(const PanelSide& side)
{
    // Without an update service the call does nothing, and the page still gets its empty
    // completion.
    if (const auto& updates = side.services().updates)
        updates->openReleasePage();
}
} // namespace

BridgeOptions withNativeFunctions(BridgeOptions options, OrvikProcessor& processor, PanelSide& side)
{
    // Capturing these references by reference binds the lambdas to the processor and the side
    // themselves, not to the local names, so they stay valid after this function returns.
    auto& p = processor;
    auto& s = side;
    // One writer per page, so its rate limit holds across every call.
    auto notes = std::make_shared<PanelNoteWriter>(std::cerr);
    // The chain follows the order of nativeFunctionNames, so a new function belongs at the same
    // place in both. Handlers that may answer after a dialog or render take the completion by
    // move; the others call it before they return.
    const auto withPattern =
        options.withNativeFunction("panelNote", completingEmpty([notes](const Args& args) { notes->write(args); }))
            .withNativeFunction("getState", [&p, &s](const Args&, Done done) { done(makeSnapshot(p, s)); })
            .withNativeFunction("viewState", completingEmpty([&p](const Args& args) { viewState(p, args); }))
            .withNativeFunction("setParam", completingEmpty([&p](const Args& args) { setParam(p, args); }))
            .withNativeFunction("gesture", completingEmpty([&p](const Args& args) { gesture(p, args); }))
            .withNativeFunction("seqLane", completingEmpty([&p](const Args& args) { seqLane(p, args); }))
            .withNativeFunction("seqDetails", completingEmpty([&p](const Args& args) { seqDetails(p, args); }))
            .withNativeFunction("seqSeed", completingEmpty([&p](const Args& args) { seqSeed(p, args); }))
            .withNativeFunction("seqMutes", completingEmpty([&p](const Args& args) { seqMutes(p, args); }))
            .withNativeFunction("seqSolos", completingEmpty([&p](const Args& args) { seqSolos(p, args); }))
            .withNativeFunction("seqBpm", completingEmpty([&p](const Args& args) { seqBpm(p, args); }))
            .withNativeFunction("seqSwing", completingEmpty([&p](const Args& args) { seqSwing(p, args); }))
            .withNativeFunction("seqAccent", completingEmpty([&p](const Args& args) { seqAccent(p, args); }))
            .withNativeFunction("seqEnabled", completingEmpty([&p](const Args& args) { seqEnabled(p, args); }))
            .withNativeFunction("fillPress", completingEmpty([&p](const Args&) { p.requestFill(); }))
            .withNativeFunction("fillEvery", completingEmpty([&p](const Args& args) { fillEvery(p, args); }))
            .withNativeFunction("transport", completingEmpty([&p](const Args& args) { transport(p, args); }))
            .withNativeFunction(
                "appAction", [&p, &s](const Args& args, Done done) { done(runAppAction(argumentText(args, 0), p, s)); })
            .withNativeFunction("kits",
                                [&p, &s](const Args& args, Done done) { kitCommand(args, std::move(done), p, s); })
            .withNativeFunction("undoPoint", [&p](const Args&, Done done) { done(undoPoint(p)); })
            .withNativeFunction("restoreUndoPoint",
                                [&p](const Args& args, Done done) { restoreUndoPoint(args, std::move(done), p); })
            .withNativeFunction("sample",
                                [&p, &s](const Args& args, Done done) { sampleCommand(args, std::move(done), p, s); })
            .withNativeFunction("sampleWave",
                                [&p](const Args& args, Done done) { sampleWave(args, std::move(done), p); })
            .withNativeFunction("exchange",
                                [&s](const Args& args, Done done) { s.fileExchange().run(args, std::move(done)); })
            .withNativeFunction("dragMidi",
                                [&p, &s](const Args& args, Done done) { dragMidi(p, s, args, std::move(done)); })
            .withNativeFunction("update", completingEmpty([&s](const Args&) { update(s); }))
            .withNativeFunction("audition", completingEmpty([&p](const Args& args) { audition(p, args); }));
    // The bank functions are added to the options built above, and "exportChoices" comes last, as
    // it does in nativeFunctionNames.
    return withBankFunctions(withPattern, p).withNativeFunction("exportChoices", [&p](const Args&, Done done) {
        done(exportChoices(p));
    });
}
} // namespace marrow
