#include "RenderJob.h"

#include "common/BoundedText.h"
#include "common/FileContent.h"
#include "common/MidiFileReader.h"
#include "engine/EngineSlot.h"
#include "library/ExportLength.h"
#include "library/KitBundle.h"
#include "library/KitFiles.h"
#include "library/KitFolder.h"
#include "library/PresetDocument.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"
#include "processor/PatternMidi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace marrow::render
{
namespace
{

juce::String quotedPath(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::String toJuceString(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

RenderRun badInput(const juce::String& message)
{
    RenderRun run;
    run.exitStatus = exitBadInput;
    run.error = message;
    return run;
}

RenderRun failure(const juce::String& message)
{
    RenderRun run;
    run.exitStatus = exitFailed;
    run.error = message;
    return run;
}

// The bytes of an input file, or the reason they cannot be had.
std::optional<juce::MemoryBlock> readInput(const juce::File& file, const juce::String& what, std::size_t limit,
                                           juce::String& error)
{
    const auto prefix = "cannot read " + what + " " + quotedPath(file) + ": ";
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
        const auto status = processor.userSamples().status(instrument);
        if (status.ref && status.frames == nullptr)
            return what + ": " + status.problem + " for the " + toJuceString(instrumentName(instrument));
    }
    return {};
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
    if (!processor.applyPresetState(*state))
        return "preset " + quotedPath(file) + ": Damaged preset";
    return sampleProblem(processor, "preset " + quotedPath(file));
}

// A kit as it applies to the processor: its values and its samples (none
// for a factory kit: Tavro's own sounds).
struct ResolvedKit
{
    KitValues values;
    KitSamples samples;
    juce::String what; // "kit '<file>'" or "kit '<name>'", for messages
};

// The kit on the processor; the first of its samples that cannot play
// otherwise.
juce::String applyKit(OrvikProcessor& processor, const ResolvedKit& kit)
{
    processor.applyKit(kit.values);
    processor.applyKitSamples(kit.samples);
    return sampleProblem(processor, kit.what);
}

// A kit, or why there is none: a kit bundle (its samples unpacked into
// `samplesFolder`, which the caller removes after the render), a kit file,
// a factory kit by name (letter case does not matter), or else one of the
// user's kits.
juce::String resolveKit(OrvikProcessor& processor, const KitChoice& kit, const juce::File& folder,
                        const juce::File& samplesFolder, ResolvedKit& resolved)
{
    if (kit.file != juce::File())
    {
        resolved.what = "kit " + quotedPath(kit.file);
        if (kit.file.getFileName().endsWithIgnoreCase(kitBundleExtension))
        {
            if (kit.file.isDirectory())
                return "cannot read kit " + quotedPath(kit.file) + ": it is a folder";
            if (!kit.file.existsAsFile())
                return "cannot read kit " + quotedPath(kit.file) + ": no such file";
            const auto unpackTo = samplesFolder.getChildFile(randomHex64());
            unpackTo.createDirectory();
            FolderSampleSink sink(unpackTo);
            const auto reading = readKitBundleFile(kit.file, sink);
            if (!reading.content)
                return resolved.what + ": " + reading.message;
            resolved.values = reading.content->values;
            resolved.samples = reading.content->samples;
            return {};
        }
        juce::String error;
        const auto bytes = readInput(kit.file, "kit", static_cast<std::size_t>(maximumKitFileBytes), error);
        if (!bytes)
            return error;
        const auto text = decodeUtf8(bytes->getData(), bytes->getSize());
        juce::String name;
        const auto refusal =
            text ? readKitText(*text, name, resolved.values, &resolved.samples) : juce::String("Not a Tavro kit");
        if (refusal.isNotEmpty())
            return resolved.what + ": " + refusal;
        resolveSamplePaths(resolved.samples, kit.file.getParentDirectory());
        return {};
    }

    resolved.what = "kit '" + kit.name + "'";
    juce::StringArray factory;
    for (int i = 0; i < factoryKitCount(); ++i)
    {
        factory.add(toJuceString(factoryKitName(i)));
        if (factory[i].equalsIgnoreCase(kit.name))
        {
            resolved.values = processor.factoryKitValues(i);
            return {};
        }
    }
    KitFolder users = folder != juce::File() ? KitFolder(folder) : KitFolder();
    if (auto found = users.find(kit.name))
    {
        resolved.values = std::move(found->values);
        resolved.samples = std::move(found->samples);
        return {};
    }
    // The message stays one readable line however many kits there are.
    constexpr int listed = 20;
    const auto own = users.names(listed);
    const auto more = own.total > listed ? ", and " + juce::String(own.total - listed) + " more" : juce::String();
    return "no factory or user kit is named '" + kit.name + "' (factory kits: " + factory.joinIntoString(", ")
           + (own.total == 0 ? "; no user kits" : "; user kits: " + own.names.joinIntoString(", ") + more)
           + "; a kit file ends in .kit)";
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
    processor.editPattern([&import](Pattern& pattern) { marrow::applyImportedPattern(pattern, *import.pattern); });
    processor.editSettings(
        [&import](SequencerSettings& settings) { marrow::applyImportedTempo(settings, *import.pattern); });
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

// One loop to render: its private processor copy (made and released on the
// calling thread) and what it was made for.
// A pattern of the bank (-1: the current one) or the song.
struct What
{
    int slot = -1;
    bool song = false;
};

struct Job
{
    std::size_t index = 0;
    int kit = -1; // of the options' kits; -1: the sound as loaded
    ProcessorAccess::OfflinePlay play;
    std::unique_ptr<juce::AudioProcessor> copy;
    int bars = 1;
    double bpm = 120.0;
    int rate = defaultRate;
    bool stems = false;
    bool appendTail = false;
    RenderResult result;
    int exitStatus = exitRendered;
    juce::String error;

    // Written by the job's render, read for the progress of all.
    std::atomic<std::int64_t> mainFrames{0};
    std::atomic<std::int64_t> renderedFrames{0};
    std::atomic<bool> inTail{false};
};

// Renders, encodes and writes one job's files (any thread).
void renderJob(Job& job)
{
    const auto start = std::chrono::steady_clock::now();
    const std::atomic<bool> never{false};
    const auto audio = renderLoopAudio(*job.copy, job.rate, job.bpm, job.bars, never,
                                       [&job](const LoopProgress& progress) {
                                           job.mainFrames.store(progress.mainFrames, std::memory_order_relaxed);
                                           job.renderedFrames.store(progress.renderedFrames, std::memory_order_relaxed);
                                           job.inTail.store(progress.inTail, std::memory_order_relaxed);
                                       },
                                       {job.stems, job.appendTail});
    if (!audio)
    {
        job.exitStatus = exitFailed;
        job.error = "cannot render " + juce::String(job.bars) + " bars at " + juce::String(job.bpm)
                    + " BPM: the loop would be longer than ten minutes";
        return;
    }
    auto& result = job.result;
    const auto write = [&job](const juce::File& file, const juce::AudioBuffer<float>& loop) {
        const auto bytes = loopWavBytes(loop, job.rate);
        if (bytes.isEmpty())
        {
            job.exitStatus = exitFailed;
            job.error = "cannot encode the loop as WAV";
            return false;
        }
        // A path the file cannot be written to is bad input like any other.
        if (!replaceFileContent(file, bytes.getData(), bytes.getSize()))
        {
            job.exitStatus = exitBadInput;
            job.error = "cannot write " + quotedPath(file);
            return false;
        }
        return true;
    };
    if (!write(result.output, audio->loop))
        return;
    for (int k = 0; k < static_cast<int>(audio->stems.size()); ++k)
    {
        const auto file = stemFile(result.output, stemName(k));
        if (!write(file, audio->stems[static_cast<std::size_t>(k)]))
            return;
        result.stems.push_back(file);
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.frames = audio->loop.getNumSamples();
    result.rate = job.rate;
    result.bars = job.bars;
    result.bpm = job.bpm;
    result.renderedFrames = audio->renderedFrames;
    result.peak = std::max(audio->loop.getMagnitude(0, 0, audio->loop.getNumSamples()),
                           audio->loop.getMagnitude(1, 0, audio->loop.getNumSamples()));
}

// Threads that render jobs handed to them, `count` at a time; the jobs'
// copies come back to the caller's thread, which made them.
class JobRunner
{
public:
    explicit JobRunner(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] { work(); });
    }

    ~JobRunner()
    {
        {
            const std::lock_guard guard(lock);
            closing = true;
        }
        wake.notify_all();
        for (auto& thread : threads)
            thread.join();
    }

    void hand(Job& job)
    {
        {
            const std::lock_guard guard(lock);
            waiting.push_back(&job);
            ++busy;
        }
        wake.notify_all();
    }

    int inFlight() const
    {
        const std::lock_guard guard(lock);
        return busy;
    }

    // The jobs finished since the last call, waiting up to `timeout` for one.
    std::vector<Job*> takeFinished(std::chrono::milliseconds timeout)
    {
        std::unique_lock guard(lock);
        done.wait_for(guard, timeout, [this] { return !finished.empty(); });
        std::vector<Job*> taken(finished.begin(), finished.end());
        finished.clear();
        return taken;
    }

private:
    void work()
    {
        for (;;)
        {
            Job* job = nullptr;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return closing || !waiting.empty(); });
                if (waiting.empty())
                    return;
                job = waiting.front();
                waiting.pop_front();
            }
            renderJob(*job);
            {
                const std::lock_guard guard(lock);
                finished.push_back(job);
                --busy;
            }
            done.notify_all();
        }
    }

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<Job*> waiting;
    std::deque<Job*> finished;
    int busy = 0;
    bool closing = false;
    std::vector<std::thread> threads;
};

LoopProgress progressOf(const std::vector<std::unique_ptr<Job>>& jobs)
{
    LoopProgress all;
    all.inTail = true;
    for (const auto& job : jobs)
    {
        const auto main = job->mainFrames.load(std::memory_order_relaxed);
        all.mainFrames += main;
        all.renderedFrames += std::min(main, job->renderedFrames.load(std::memory_order_relaxed));
        all.inTail = all.inTail && job->inTail.load(std::memory_order_relaxed);
    }
    return all;
}
} // namespace

RenderRun runRenders(const RenderOptions& options, const LoopProgressCallback& progress)
{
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
    processor.setup().melodicToms.store(options.melodicToms);
    // Kit bundles' samples live here while the loops render.
    const auto bundleSamples = juce::File::createTempFile("tavro-render-samples");
    const struct RemoveAfterwards
    {
        juce::File folder;
        ~RemoveAfterwards() { folder.deleteRecursively(); }
    } removeBundleSamples{bundleSamples};

    // Every input is read before anything renders.
    std::vector<ResolvedKit> kits(options.kits.size());
    for (std::size_t i = 0; i < kits.size(); ++i)
        if (const auto problem = resolveKit(processor, options.kits[i], options.kitFolder, bundleSamples, kits[i]);
            problem.isNotEmpty())
            return badInput(problem);
    const bool fromPreset = options.preset != juce::File();
    auto problem = fromPreset ? loadPreset(processor, options.preset) : juce::String();
    if (problem.isEmpty() && !fromPreset)
    {
        if (kits.empty())
            processor.applyKit(processor.factoryKitValues(0));
        problem = loadMidi(processor, options.midi);
    }
    // Each kit's samples must play: tried on the processor in turn.
    int appliedKit = -1;
    for (std::size_t i = 0; i < kits.size() && problem.isEmpty(); ++i)
    {
        problem = applyKit(processor, kits[i]);
        appliedKit = static_cast<int>(i);
    }
    if (problem.isNotEmpty())
        return badInput(problem);

    // What renders: the patterns asked for (or the current one) and the song.
    const auto bank = processor.songForExport();
    const auto content = processor.sequencerCopy();
    std::vector<What> whats;
    if (options.allPatterns)
    {
        for (int slot = 0; slot < bankSize; ++slot)
            if (!content.isEmpty(slot))
                whats.push_back({slot, false});
        if (whats.empty())
            return badInput("--pattern all: every slot of " + quotedPath(options.preset) + " is empty");
    }
    for (const int slot : options.patterns)
        if (std::none_of(whats.begin(), whats.end(), [slot](const What& w) { return w.slot == slot; }))
            whats.push_back({slot, false});
    if (whats.empty() && !options.song)
        whats.push_back({-1, false});
    if (options.song)
        whats.push_back({-1, true});

    const auto cannot = [](const juce::String& refusal) { return refusal.replace("Can't export", "cannot render"); };
    const bool severalKits = options.kits.size() > 1;
    const bool severalWhats = whats.size() > 1;
    std::vector<std::unique_ptr<Job>> jobs;
    for (std::size_t k = 0; k < std::max<std::size_t>(1, options.kits.size()); ++k)
        for (const auto& what : whats)
        {
            auto job = std::make_unique<Job>();
            job->index = jobs.size();
            job->kit = options.kits.empty() ? -1 : static_cast<int>(k);
            job->play = {what.slot, what.song};
            const auto& snapshot =
                what.slot >= 0 ? bank.slots[static_cast<std::size_t>(what.slot)] : processor.patternForExport();
            const auto length = what.song ? songExportLength(bank) : exportLength(snapshot, options.length);
            if (length.refusal.isNotEmpty())
                return badInput(cannot(length.refusal));
            job->bars = length.bars;
            job->bpm = what.song ? bank.bpm : snapshot.bpm;
            job->appendTail = what.song && !bank.song.loop;
            const auto frames = loopLengthFrames(job->bars, job->bpm, options.rate);
            if (!frames)
                return badInput("cannot render " + juce::String(job->bars) + " bars at " + juce::String(job->bpm)
                                + " BPM: the loop would be longer than ten minutes");
            if (options.stems && *frames > maximumStemFrames)
                return badInput(cannot(stemsTooLong(*frames, options.rate)));
            job->rate = options.rate;
            job->stems = options.stems;
            juce::StringArray parts;
            if (severalKits)
            {
                job->result.kit = options.kits[k].label();
                parts.add(sanitizeKitName(job->result.kit));
            }
            if (what.song)
                job->result.song = true;
            else if (what.slot >= 0)
                job->result.pattern = slotLabel(what.slot);
            if (severalWhats)
                parts.add(what.song ? juce::String("song") : job->result.pattern);
            job->result.output = parts.isEmpty()
                                     ? options.output
                                     : options.output.getSiblingFile(options.output.getFileNameWithoutExtension() + "-"
                                                                     + parts.joinIntoString("-") + ".wav");
            if (const auto outputProblem = checkOutput(job->result.output); outputProblem.isNotEmpty())
                return badInput(outputProblem);
            jobs.push_back(std::move(job));
        }

    // The copies are made here, one job ahead of the threads at most.
    JobRunner runner(std::min<int>(options.jobs, static_cast<int>(jobs.size())));
    std::size_t next = 0;
    std::size_t finished = 0;
    while (finished < jobs.size())
    {
        while (next < jobs.size() && runner.inFlight() < options.jobs)
        {
            auto& job = *jobs[next];
            if (job.kit >= 0 && job.kit != appliedKit)
            {
                applyKit(processor, kits[static_cast<std::size_t>(job.kit)]);
                appliedKit = job.kit;
            }
            job.copy = processor.createOfflineCopy(job.bpm, job.play);
            runner.hand(job);
            ++next;
        }
        for (Job* job : runner.takeFinished(std::chrono::milliseconds(50)))
        {
            job->copy.reset();
            ++finished;
        }
        if (progress)
            progress(progressOf(jobs));
    }

    RenderRun run;
    for (const auto& job : jobs)
    {
        if (job->exitStatus != exitRendered && run.exitStatus == exitRendered)
        {
            run.exitStatus = job->exitStatus;
            run.error = job->error;
        }
        if (job->exitStatus == exitRendered)
            run.results.push_back(job->result);
    }
    return run;
}
} // namespace marrow::render
