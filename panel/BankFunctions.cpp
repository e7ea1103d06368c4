/*
 * Registers the page's bank, song and sync functions on the bridge options. The handlers hold
 * references to the processor and its sequencer store, so both must outlive the bridge that runs
 * them. Arguments are checked first, and a slot that fails the check reaches no store call. Slot
 * work goes to the store, while the modes, the song and the sync source go through the processor's
 * edit calls. Every handler completes exactly once, also when it refuses its arguments.
 */
#include "panel/BankFunctions.h"

#include "panel/BankSnapshot.h"
#include "panel/NativeArguments.h"
#include "processor/OrvikProcessor.h"
#include "processor/StateSequencer.h"

#include <algorithm>

namespace marrow
{
namespace
{
using Args = juce::Array<juce::var>;
using Done = NativeFunctionCompletion;

// The slot a call names, or nothing: a whole number 0..15 only.
std::optional<int> slotArgument(const Args& args)
{
    if (!hasArgument(args, 0))
        return std::nullopt;
    const auto& value = args.getReference(0);
    // The type is checked before the conversion, because a var holding the text "3" or a boolean
    // would also convert to a number.
    if (!value.isInt() && !value.isInt64() && !value.isDouble())
        return std::nullopt;
    const double number = static_cast<double>(value);
    // The range is tested before the cast, as casting a NaN or a huge double to int is undefined.
    // The negated form refuses NaN too, since its comparisons are false. 3.0 passes; 3.5 fails
    // because it differs from 3.
    if (!(number >= 0.0 && number < bankSize) || number != static_cast<double>(static_cast<int>(number)))
        return std::nullopt;
    return static_cast<int>(number);
}

// A name as a slot keeps it: control characters dropped, at most 32
// characters. The reading stops there, so a page's megabyte of text costs
// no more than a short name.
std::string slotName(const juce::var& value)
{
    const auto text = value.toString();
    juce::String name;
    // Counts kept characters only, so dropped ones use up none of the limit.
    int kept = 0;
    for (auto c = text.getCharPointer(); !c.isEmpty() && kept < maxPatternNameLength; ++c)
        if (*c >= 0x20 && *c != 0x7F)
        {
            name += *c;
            ++kept;
        }
    // The limit is in characters, not bytes: 32 characters can take up to 128 bytes as UTF-8.
    return name.toStdString();
}

juce::var chainAnswer(OrvikProcessor& processor)
{
    // Read back from the processor, so the page gets the chain as stored and not as it sent it.
    return songObject(processor)["chain"];
}

// Collects the chain in a local Song and hands it over in one edit. An argument that is no array
// changes nothing, but an empty array, or one with no usable entry, empties the chain.
void setChain(OrvikProcessor& processor, const Args& args)
{
    const auto* entries = argumentAt(args, 0).getArray();
    if (entries == nullptr)
        return;
    Song read;
    read.count = 0;
    for (const auto& entry : *entries)
    {
        const auto* pair = entry.getArray();
        // The count test also keeps the index into `entries` in range: once the chain is full,
        // further pairs are skipped.
        if (pair == nullptr || pair->size() != 2 || read.count >= maxSongEntries)
            continue;
        // Wrapped as an argument list so that a chain entry follows the same slot rules as a
        // direct call.
        const auto slot = slotArgument(Args{pair->getReference(0)});
        // Read whole: a 64-bit count cut to its low 32 bits could wrap into range.
        const auto repeats = argumentInt64(*pair, 1);
        if (!slot || repeats < 1 || repeats > maxRepeats)
            continue;
        // The checks above make the narrowing to 8 bits lossless; unchecked, 257 repeats would be
        // stored as 1.
        read.entries[static_cast<std::size_t>(read.count++)] = {static_cast<std::uint8_t>(*slot),
                                                                static_cast<std::uint8_t>(repeats)};
    }
    // Copies only the count and the entries, so the song's loop flag keeps its value.
    processor.editSong([&read](Song& song) {
        song.count = read.count;
        song.entries = read.entries;
    });
}

// A function that does its work and completes with nothing.
template <typename Work>
NativeFunction completingEmpty(Work work)
{
    return [work](const Args& args, Done done) {
        // The work ends before the completion, so the page hears back only after the change is
        // made.
        work(args);
        done({});
    };
}
} // namespace

BridgeOptions withBankFunctions(BridgeOptions options, OrvikProcessor& processor)
{
    auto& p = processor;
    auto& store = processor.sequencerStore();
    return options
        .withNativeFunction("bankSelect", completingEmpty([&p, &store](const Args& args) {
                                p.takeAudioChoice();
                                if (const auto slot = slotArgument(args))
                                    store.select(*slot);
                            }))
        .withNativeFunction("bankCopy", completingEmpty([&store](const Args& args) {
                                if (const auto slot = slotArgument(args))
                                    store.copySlot(*slot);
                            }))
        .withNativeFunction("bankPaste",
                            [&store](const Args& args, Done done) {
                                const auto slot = slotArgument(args);
                                // A refused slot answers false, just as an empty copy does, and
                                // pasteSlot is not called.
                                done(slot.has_value() && store.pasteSlot(*slot));
                            })
        .withNativeFunction("bankClear", completingEmpty([&store](const Args& args) {
                                if (const auto slot = slotArgument(args))
                                    store.clearSlot(*slot);
                            }))
        .withNativeFunction("bankDuplicate",
                            [&store](const Args& args, Done done) {
                                const auto slot = slotArgument(args);
                                // A refused slot gives the same -1 as a full bank.
                                done(slot ? store.duplicateSlot(*slot) : -1);
                            })
        .withNativeFunction("bankRename", completingEmpty([&store](const Args& args) {
                                if (const auto slot = slotArgument(args); slot && hasArgument(args, 1))
                                    store.renameSlot(*slot, slotName(args.getReference(1)));
                            }))
        .withNativeFunction("bankGet",
                            [&p](const Args& args, Done done) {
                                const auto slot = slotArgument(args);
                                done(slot ? slotObject(p, *slot) : juce::var());
                            })
        .withNativeFunction("bankPut",
                            [&store](const Args& args, Done done) {
                                const auto slot = slotArgument(args);
                                const auto object = argumentAt(args, 1);
                                const auto pattern = patternFromLanes(object);
                                // Both the slot and the pattern must be good before anything is
                                // written, so a bad object leaves the slot as it was.
                                if (!slot || !pattern)
                                {
                                    done(false);
                                    return;
                                }
                                // A missing name reads as a void value with empty text, so the
                                // slot is then put with an empty name.
                                store.putSlot(*slot, *pattern, slotName(object["name"]));
                                done(true);
                            })
        .withNativeFunction("bankMode", completingEmpty([&p](const Args& args) {
                                // A text that names no mode leaves the settings unedited.
                                if (const auto mode = switchModeNamed(argumentText(args, 0)))
                                    p.editSettings([mode](SequencerSettings& s) { s.switchMode = *mode; });
                            }))
        .withNativeFunction("songMode", completingEmpty([&p](const Args& args) {
                                // A missing flag leaves the mode alone and is not read as off.
                                if (hasArgument(args, 0))
                                    p.editSettings(
                                        [on = argumentBool(args, 0)](SequencerSettings& s) { s.songMode = on; });
                            }))
        .withNativeFunction("songLoop", completingEmpty([&p](const Args& args) {
                                if (hasArgument(args, 0))
                                    p.editSong([on = argumentBool(args, 0)](Song& song) { song.loop = on; });
                            }))
        .withNativeFunction("songChain",
                            [&p](const Args& args, Done done) {
                                setChain(p, args);
                                done(chainAnswer(p));
                            })
        .withNativeFunction("syncSource", completingEmpty([&p](const Args& args) {
                                const auto source = syncSourceNamed(argumentText(args, 0));
                                const auto choices = p.syncChoices();
                                // Leaves for an unknown name, for a source the processor does not
                                // offer now, and for the one already set, so choosing the same
                                // source again does not notify the host.
                                if (!source || std::find(choices.begin(), choices.end(), *source) == choices.end()
                                    || p.settingsCopy().sync == *source)
                                    return;
                                p.editSettings([source](SequencerSettings& s) { s.sync = *source; });
                                // The sync source is set here without a parameter, so the host
                                // must be told separately that the state changed.
                                p.updateHostDisplay(
                                    juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
                            }));
}
} // namespace marrow
