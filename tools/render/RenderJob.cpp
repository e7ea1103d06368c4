/*
 * Renders one loop to a WAV file from either a preset, or a kit together with a MIDI file. The
 * input is loaded into a processor, whose pattern snapshot then gives the tempo and, unless the
 * options set it, the number of bars; an offline copy of that processor does the rendering.
 * Loading steps return a problem as text, with empty text meaning success, so the first text that
 * isn't empty ends the job. The kit goes in before the MIDI file, whose import takes its settings
 * from the same processor.
 */
#include "RenderJob.h"

#include "common/BoundedText.h"
#include "common/FileContent.h"
#include "common/MidiFileReader.h"
#include "engine/EngineSlot.h"
#include "library/KitBundle.h"
#include "library/KitFiles.h"
#include "library/PresetDocument.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"
#include "processor/PatternMidi.h"

#include <chrono>
#include <stdexcept>

namespace marrow::render
{
namespace
{
constexpr int sixteenthRate = 3; // the rate table's sixteenth notes

juce::String quotedPath(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::String toJuceString(std::string_view text)
{
    // A string_view need not end in a zero byte, so the length goes along with the pointer.
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// For problems with what the caller named: the output path, the preset, the kit or the MIDI file.
// Trouble in loading the embedded samples, rendering or encoding goes through failure() instead,
// which gives another exit status.
RenderResult badInput(const juce::String& message)
{
    RenderResult result;
    result.exitStatus = exitBadInput;
    result.error = message;
    return result;
}

RenderResult failure(const juce::String& message)
{
    RenderResult result;
    result.exitStatus = exitFailed;
    result.error = message;
    return result;
}

// The bytes of an input file, or the reason they cannot be had.
std::optional<juce::MemoryBlock> readInput(const juce::File& file, const juce::String& what, std::size_t limit,
                                           juce::String& error)
{
    const auto prefix = "cannot read " + what + " " + quotedPath(file) + ": ";
    // The folder test comes first because existsAsFile() is false for a folder too, which would
    // then be reported as missing. Each branch that doesn't return bytes sets the error, so an
    // empty optional always comes with a reason.
    if (file.isDirectory())
        error = prefix + "it is a folder";
    else if (!file.existsAsFile())
        error = prefix + "no such file";
    else if (file.getSize() > static_cast<juce::int64>(limit))
        error = prefix + "larger than " + juce::String(static_cast<juce::int64>(limit / 1024)) + " KiB";
    else if (auto bytes = readFileBytes(file, limit))
        return bytes;
    else
        error = prefix + "not readable";
    return std::nullopt;
}

// The first sample that does not play, as "<what>: Can't find kick.wav for
// the Bass Drum"; empty when every named sample plays.
juce::String sampleProblem(const OrvikProcessor& processor, const juce::String& what)
{
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        // An instrument that names no sample has no ref and is passed over; a ref without frames
        // is a sample that was asked for but did not load.
        const auto status = processor.userSamples().status(instrument);
        if (status.ref && status.frames == nullptr)
            return what + ": " + status.problem + " for the " + toJuceString(instrumentName(instrument));
    }
    return {};
}

// The kit's samples on the processor; the first that cannot play otherwise.
juce::String applySamples(OrvikProcessor& processor, const KitSamples& samples, const juce::String& what)
{
    // The samples stay on the processor even when a problem is returned, so the caller must give
    // up the render and not carry on with it.
    processor.applyKitSamples(samples);
    return sampleProblem(processor, what);
}

// The preset's sound and pattern on the processor; the problem otherwise.
juce::String loadPreset(OrvikProcessor& processor, const juce::File& file)
{
    juce::String error;
    const auto bytes = readInput(file, "preset", maximumTextBytes, error);
    if (!bytes)
        return error;
    const auto read = readPresetDocument(bytes->getData(), bytes->getSize());
    const auto* state = read.state();
    if (state == nullptr)
        return "preset " + quotedPath(file) + ": " + read.message;
    // A preset can be read as a document and still be refused here, hence a message separate from
    // the reader's own.
    if (!processor.applyPresetState(*state))
        return "preset " + quotedPath(file) + ": Damaged preset";
    return sampleProblem(processor, "preset " + quotedPath(file));
}

// A kit bundle's samples unpack into `samplesFolder`, which the caller
// removes after the render.
juce::String loadKitBundle(OrvikProcessor& processor, const juce::File& file, const juce::File& samplesFolder)
{
    if (file.isDirectory())
        return "cannot read kit " + quotedPath(file) + ": it is a folder";
    if (!file.existsAsFile())
        return "cannot read kit " + quotedPath(file) + ": no such file";
    // The samples applied below come from this folder, so it has to outlast the render and not
    // just this call.
    FolderSampleSink sink(samplesFolder);
    const auto reading = readKitBundleFile(file, sink);
    if (!reading.content)
        return "kit " + quotedPath(file) + ": " + reading.message;
    processor.applyKit(reading.content->values);
    return applySamples(processor, reading.content->samples, "kit " + quotedPath(file));
}

// Tries three sources in turn: a bundle, known by its extension, then any other kit file, then a
// factory kit by name. A kit file therefore wins over a kit name given with it.
juce::String loadKit(OrvikProcessor& processor, const RenderOptions& options, const juce::File& samplesFolder)
{
    if (options.kitFile.getFileName().endsWithIgnoreCase(kitBundleExtension))
        return loadKitBundle(processor, options.kitFile, samplesFolder);
    if (options.kitFile != juce::File())
    {
        juce::String error;
        const auto bytes = readInput(options.kitFile, "kit", static_cast<std::size_t>(maximumKitFileBytes), error);
        if (!bytes)
            return error;
        const auto text = decodeUtf8(bytes->getData(), bytes->getSize());
        juce::String name;
        KitValues values;
        KitSamples samples;
        // Text that isn't valid UTF-8 gets the general refusal; otherwise readKitText gives its
        // own, empty when the kit was read.
        const auto refusal = text ? readKitText(*text, name, values, &samples) : juce::String("Not a Tavro kit");
        if (refusal.isNotEmpty())
            return "kit " + quotedPath(options.kitFile) + ": " + refusal;
        processor.applyKit(values);
        // Sample paths are resolved from the kit file's folder, not the working directory, and
        // this must happen before the samples are applied.
        resolveSamplePaths(samples, options.kitFile.getParentDirectory());
        return applySamples(processor, samples, "kit " + quotedPath(options.kitFile));
    }

    // No name means the first factory kit, while -1 means still looking. The loop runs to its end
    // either way, since the refusal lists every name.
    int index = options.kitName.isEmpty() ? 0 : -1;
    juce::StringArray names;
    for (int i = 0; i < factoryKitCount(); ++i)
    {
        names.add(toJuceString(factoryKitName(i)));
        if (index < 0 && names[i].equalsIgnoreCase(options.kitName.trim()))
            index = i;
    }
    // The upper bound matters when there are no factory kits at all: the default index 0 is then
    // out of range.
    if (index < 0 || index >= factoryKitCount())
        return "no factory kit is named '" + options.kitName + "' (there are " + names.joinIntoString(", ")
               + "; a kit file ends in .kit)";
    processor.applyKit(processor.factoryKitValues(index));
    return {};
}

juce::String loadMidi(OrvikProcessor& processor, const juce::File& file)
{
    juce::String error;
    const auto bytes = readInput(file, "MIDI file", maximumMidiFileBytes, error);
    if (!bytes)
        return error;
    const auto import = importMidiPattern(bytes->getData(), bytes->getSize(), midiImportSettings(processor));
    if (!import.pattern)
        return "MIDI file " + quotedPath(file) + ": " + import.message;
    processor.editPattern([&import](Pattern& pattern) { applyImportedPattern(pattern, *import.pattern); });
    processor.editSettings([&import](SequencerSettings& settings) { applyImportedTempo(settings, *import.pattern); });
    return {};
}

// Where the WAV file goes must be a file in a folder that exists.
juce::String checkOutput(const juce::File& output)
{
    if (output.isDirectory())
        return "cannot write " + quotedPath(output) + ": it is a folder";
    if (!output.getParentDirectory().isDirectory())
        return "cannot write " + quotedPath(output) + ": no folder " + quotedPath(output.getParentDirectory());
    if (!output.getParentDirectory().hasWriteAccess())
        return "cannot write " + quotedPath(output) + ": the folder " + quotedPath(output.getParentDirectory())
               + " is not writable";
    return {};
}
} // namespace

// Overwrites all maxSteps steps of each lane, so nothing of the earlier pattern's steps or
// velocities remains. Pitches are the exception: they stay as they were when the import has none.
// Lanes are stored by slot, so each instrument number is translated first.
void applyImportedPattern(Pattern& pattern, const ImportedPattern& imported)
{
    for (int instrument = 0; instrument < laneCount; ++instrument)
    {
        const auto from = static_cast<std::size_t>(instrument);
        const auto lane = static_cast<std::size_t>(slotForInstrument(instrument));
        std::uint64_t steps = 0;
        std::uint64_t accents = 0;
        for (std::size_t s = 0; s < static_cast<std::size_t>(maxSteps); ++s)
        {
            const auto value = imported.steps[from][s];
            // A value of 0 is a rest, 2 an accented step, and anything else a plain step. Values
            // 1, 0, 2 on the first three steps give steps = 5 (bits 0 and 2) and accents = 4 (bit
            // 2). The shifted one is 64 bits wide because an int would overflow on later steps.
            if (value != 0)
                steps |= std::uint64_t{1} << s;
            if (value == 2)
                accents |= std::uint64_t{1} << s;
            pattern.vel[lane][s] = imported.velocities[from][s];
            if (imported.hasPitches)
                pattern.pitch[lane][s] = imported.pitches[from][s];
        }
        pattern.steps[lane] = steps;
        pattern.accents[lane] = accents;
        pattern.length[lane] = imported.length;
        pattern.rate[lane] = sixteenthRate;
    }
}

void applyImportedTempo(SequencerSettings& settings, const ImportedPattern& imported)
{
    // An import without a tempo leaves the processor's current one in place.
    if (imported.bpm)
        settings.bpm = *imported.bpm;
}

RenderResult renderToFile(const RenderOptions& options, const LoopProgressCallback& progress)
{
    // Checked before anything is loaded, so that a bad path is reported without waiting for a
    // render.
    if (const auto problem = checkOutput(options.output); problem.isNotEmpty())
        return badInput(problem);

    SharedSampleSet samples;
    try
    {
        samples = loadEmbeddedSampleSet();
    }
    catch (const std::runtime_error& error)
    {
        return failure(error.what());
    }
    OrvikProcessor processor(samples);
    // A kit bundle's samples live here while the loop renders.
    const auto bundleSamples = juce::File::createTempFile("tavro-render-samples");
    // Declared before loading starts, so each return below removes the folder, including one after
    // a bundle that unpacked only in part.
    const struct RemoveAfterwards
    {
        juce::File folder;
        ~RemoveAfterwards() { folder.deleteRecursively(); }
    } removeBundleSamples{bundleSamples};

    // With a preset, the kit and MIDI options aren't looked at, as the preset brings its own
    // pattern.
    const bool fromPreset = options.preset != juce::File();
    auto problem = fromPreset ? loadPreset(processor, options.preset) : loadKit(processor, options, bundleSamples);
    if (problem.isEmpty() && !fromPreset)
        problem = loadMidi(processor, options.midi);
    if (problem.isNotEmpty())
        return badInput(problem);

    RenderResult result;
    const auto snapshot = processor.patternForExport();
    result.bars = options.bars.value_or(patternMidiBars(snapshot));
    result.bpm = snapshot.bpm;
    result.rate = options.rate;

    const auto start = std::chrono::steady_clock::now();
    const auto copy = processor.createOfflineCopy(result.bpm);
    const std::atomic<bool> never{false};
    const auto audio = renderLoopAudio(*copy, result.rate, result.bpm, result.bars, never, progress);
    if (!audio)
        return failure("cannot render " + juce::String(result.bars) + " bars at " + juce::String(result.bpm)
                       + " BPM: the loop would be longer than ten minutes");
    // The whole WAV is built in memory first, so a failed render or encoding leaves an existing
    // output file untouched. The time measured covers copying, rendering and encoding, but neither
    // loading nor writing.
    const auto bytes = loopWavBytes(audio->loop, result.rate);
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bytes.isEmpty())
        return failure("cannot encode the loop as WAV");
    // A path the file cannot be written to is bad input like any other.
    if (!replaceFileContent(options.output, bytes.getData(), bytes.getSize()))
        return badInput("cannot write " + quotedPath(options.output));

    result.frames = audio->loop.getNumSamples();
    result.renderedFrames = audio->renderedFrames;
    // The larger magnitude of the two channels: 0.8 on the left and 0.9 on the right give 0.9.
    result.peak = std::max(audio->loop.getMagnitude(0, 0, audio->loop.getNumSamples()),
                           audio->loop.getMagnitude(1, 0, audio->loop.getNumSamples()));
    return result;
}
} // namespace marrow::render
