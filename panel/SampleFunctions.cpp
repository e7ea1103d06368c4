/*
 * Answers the page's requests about user samples: loading, clearing, trimming, choosing a drop
 * target and drawing the waveform. sampleCommand changes the processor's sample bank or the
 * library's drop target and then replies with a fresh list from makeSampleList, so the page sees
 * the state after the command. Loads from the dialog, from a path and from a drop all go through
 * loaded, which turns the result into the message shown. The "load" command replies later, when
 * the dialog closes; the others reply before returning.
 */
#include "panel/SampleFunctions.h"

#include "catalogue/InstrumentTable.h"
#include "library/SampleLibrary.h"
#include "panel/NativeArguments.h"
#include "panel/PanelSide.h"
#include "processor/OrvikProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace marrow
{
namespace
{
constexpr int defaultWaveColumns = 512;
constexpr int fewestWaveColumns = 16;
constexpr int mostWaveColumns = 2048;

juce::var newObject()
{
    return juce::var(new juce::DynamicObject());
}

// The object must come from newObject: on a var that holds no DynamicObject the pointer here would
// be null.
void put(juce::var& object, const juce::Identifier& name, const juce::var& value)
{
    object.getDynamicObject()->setProperty(name, value);
}

// The bytes are passed with their length, so nothing depends on a terminating zero.
juce::String nameOf(int instrument)
{
    const auto name = instrumentName(instrument);
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}

// A void result means the instrument has no sample reference. A reference without frames still
// gives an entry, with "frames" 0, so the page can show its path and problem.
juce::var entryOf(const SampleBank::Status& status)
{
    if (!status.ref)
        return {};
    auto entry = newObject();
    put(entry, "name", juce::File(status.ref->path).getFileName());
    put(entry, "path", status.ref->path);
    put(entry, "start", status.ref->start);
    put(entry, "end", status.ref->end);
    put(entry, "frames", status.frames != nullptr ? static_cast<int>(status.frames->size()) : 0);
    put(entry, "problem", status.problem);
    put(entry, "format", status.format);
    put(entry, "rate", status.sourceRate);
    put(entry, "channels", status.sourceChannels);
    return entry;
}

// Signed bytes as two hexadecimal digits each.
juce::String hexOfSigned(const std::vector<int>& values)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(values.size() * 2, '0');
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // The value goes through a signed byte first, so -127 becomes 81 and 127 becomes 7f.
        const auto byte = static_cast<std::uint8_t>(static_cast<std::int8_t>(values[i]));
        text[2 * i] = digits[byte >> 4];
        text[2 * i + 1] = digits[byte & 15];
    }
    return juce::String(text);
}

// Clamping comes first, so the result stays within -127..127 and fits a signed byte; 0.5 gives
// 63.5, which rounds to 64.
int toByte(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, -1.0f, 1.0f) * 127.0f));
}

juce::var waveOf(OrvikProcessor& processor, int instrument, int columns)
{
    const auto status = processor.userSamples().status(instrument);
    if (status.frames == nullptr || status.frames->empty())
        return {};
    const auto& frames = *status.frames;
    std::vector<int> peaks;
    peaks.reserve(static_cast<std::size_t>(columns) * 2);
    for (int column = 0; column < columns; ++column)
    {
        // Multiplying before dividing makes the columns cover the sample without gaps: with 1000
        // frames and 512 columns, column 1 takes frames 1 and 2, and column 511 takes 998 and 999.
        const auto from = frames.size() * static_cast<std::size_t>(column) / static_cast<std::size_t>(columns);
        // At least one frame for each column, since minmax_element on an empty range would give an
        // iterator that must not be read. With 5 frames in 16 columns, column 0 would otherwise
        // run from 0 to 0.
        const auto to = std::max(from + 1, frames.size() * static_cast<std::size_t>(column + 1)
                                               / static_cast<std::size_t>(columns));
        const auto [low, high] =
            std::minmax_element(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                frames.begin() + static_cast<std::ptrdiff_t>(std::min(to, frames.size())));
        peaks.push_back(toByte(*low));
        peaks.push_back(toByte(*high));
    }
    auto wave = newObject();
    put(wave, "frames", static_cast<int>(frames.size()));
    put(wave, "peaks", hexOfSigned(peaks));
    return wave;
}

// An empty refusal from the bank means success; any other text is passed on as the message.
juce::String loaded(OrvikProcessor& processor, int instrument, const juce::File& file)
{
    const auto refusal = processor.userSamples().load(instrument, file);
    return refusal.isNotEmpty() ? refusal : "Loaded " + file.getFileName() + " on " + nameOf(instrument);
}

// A frame position read whole and saturated: a 64-bit number cut to its low
// 32 bits could land anywhere in the sample.
int frameArgument(const juce::Array<juce::var>& args, int index)
{
    // For example 4294967396 becomes 2147483647, where its low 32 bits would have given frame 100.
    return static_cast<int>(std::clamp<std::int64_t>(argumentInt64(args, index), std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}
} // namespace

// Compares the samples themselves, so restoring the kit's samples by hand makes this false again.
// Without a reference kit it is false.
bool samplesEdited(OrvikProcessor& processor)
{
    const auto kit = processor.kitState();
    return kit.hasReference && processor.currentKitSamples() != kit.referenceSamples;
}

juce::var makeSampleList(OrvikProcessor& processor, const juce::String& message)
{
    processor.userSamples().collect();
    auto list = newObject();
    juce::Array<juce::var> entries;
    // Instruments without a sample add a null entry, which keeps the position in the array equal
    // to the catalogue index.
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
        entries.add(entryOf(processor.userSamples().status(instrument)));
    put(list, "samples", entries);
    put(list, "edited", samplesEdited(processor));
    put(list, "msg", message);
    return list;
}

void sampleWave(const juce::Array<juce::var>& args, NativeFunctionCompletion completion, OrvikProcessor& processor)
{
    if (args.isEmpty())
    {
        completion({});
        return;
    }
    // A request for 5000 columns gets 2048, and one for 0 gets 16.
    const int columns =
        args.size() >= 2 ? std::clamp(argumentInt(args, 1), fewestWaveColumns, mostWaveColumns) : defaultWaveColumns;
    completion(waveOf(processor, argumentInstrument(args, 0), columns));
}

std::optional<juce::var> sampleFileDropped(OrvikProcessor& processor, SampleLibrary& library, const juce::String& url)
{
    if (!url.startsWithIgnoreCase("file:"))
        return std::nullopt;
    const auto file = juce::URL(url).getLocalFile();
    const int instrument = library.dropTarget();
    if (instrument < 0)
        return makeSampleList(processor, "Drop the file on an instrument");
    return makeSampleList(processor, loaded(processor, instrument, file));
}

void sampleCommand(const juce::Array<juce::var>& args, NativeFunctionCompletion completion, OrvikProcessor& processor,
                   PanelSide& side)
{
    const auto command = argumentText(args, 0);
    const bool hasInstrument = args.size() >= 2;
    const int instrument = argumentInstrument(args, 1);
    // Holds its own copy of the completion because the "load" dialog calls it after this function
    // has returned.
    auto answer = [&processor, completion](const juce::String& message) {
        completion(makeSampleList(processor, message));
    };

    if (command == "load" && hasInstrument)
    {
        // The library drops its dialog's answer when it is destroyed with the
        // side, so the processor (which outlives every editor) is safe here.
        side.sampleLibrary().chooseSample(nameOf(instrument), [&processor, instrument, answer](const juce::File& file) {
            // An empty file means the dialog was cancelled: the bank is left alone and the message
            // is empty.
            answer(file == juce::File() ? juce::String() : loaded(processor, instrument, file));
        });
        return;
    }
    if (command == "file" && args.size() >= 3)
    {
        const auto path = argumentText(args, 2);
        // juce::File expects an absolute path, so a relative one is answered with a message and
        // never reaches the bank.
        answer(juce::File::isAbsolutePath(path) ? loaded(processor, instrument, juce::File(path))
                                                : "Can't find " + path);
        return;
    }
    if (command == "target" && hasInstrument)
    {
        // Read as a plain number, since here a value outside the catalogue has a meaning: -1 or 11
        // switches the drop target off.
        const int target = argumentInt(args, 1);
        side.sampleLibrary().setDropTarget(target >= 0 && target < instrumentCount ? target : -1);
    }
    else if (command == "clear" && hasInstrument)
        processor.userSamples().clear(instrument);
    else if (command == "points" && args.size() >= 4)
        processor.userSamples().setPoints(instrument, frameArgument(args, 2), frameArgument(args, 3));
    // Also reached by "list", by unknown commands and by commands short of arguments, so the page
    // gets its reply in those cases too.
    answer({});
}
} // namespace marrow
