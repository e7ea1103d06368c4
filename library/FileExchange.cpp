/*
 * Carries out the page's file commands: run picks the command, checks its arguments and leads to a
 * save dialog, an open dialog or a loop render, which answer later through the completion. The
 * busy flag spans that wait, so a second command is turned away until the dialog or render has
 * come back. Saves build their bytes before the dialog opens; loads hand the chosen file's bytes
 * to a parser. A loop render runs on its own thread and returns to the message thread before its
 * dialog opens. Callbacks test a shared alive flag before touching the object.
 */
#include "library/FileExchange.h"

#include "common/FileContent.h"
#include "library/DocumentEnvelope.h"
#include "library/ExchangeResult.h"
#include "library/ExportLength.h"
#include "library/LastFolder.h"
#include "library/LoopExport.h"
#include "library/MidiImport.h"
#include "library/PresetDocument.h"
#include "library/SoundDocument.h"
#include "processor/OrvikProcessor.h"
#include "processor/PatternMidi.h"
#include "processor/ProcessorAccess.h"

#include <cmath>

namespace marrow
{
namespace
{
// Accepts numbers only, so the string "3" is no slot. The range tests run before the int
// conversion, which therefore cannot overflow, and NaN fails the first of them. The last test
// drops fractions: 2.0 is a slot, 2.5 is not.
bool isSlot(const juce::var& value)
{
    return (value.isInt() || value.isInt64() || value.isDouble()) && static_cast<double>(value) >= 0.0
           && static_cast<double>(value) < bankSize && static_cast<double>(value) == static_cast<int>(value);
}

// The byte count leaves out the terminating zero, so an empty text gives an empty block, which
// save refuses.
juce::MemoryBlock utf8Bytes(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

// For "preset" this is "*.tavropreset"; save strips the star again to get the extension it
// enforces.
juce::String wildcardFor(const juce::String& kind)
{
    return "*" + documentExtension(kind);
}
} // namespace

juce::String defaultFileName(const juce::String& rest)
{
    return juce::String(productName) + " " + rest;
}

// Tempos within 0.05 of a whole number print without a decimal, since one decimal would show
// nothing more: 119.96 gives "120", 128.5 gives "128.5". The 1e-9 absorbs the rounding error of
// the subtraction at the boundary.
juce::String tempoText(double tempo)
{
    const double whole = std::round(tempo);
    if (std::abs(tempo - whole) <= 0.05 + 1e-9)
        return juce::String(static_cast<long long>(whole));
    return juce::String(tempo, 1);
}

// Owns the dialogs but only refers to the processor, which must outlive this object.
FileExchange::FileExchange(ProcessorAccess& processor, std::unique_ptr<FileDialogs> fileDialogs)
    : access(processor), dialogs(std::move(fileDialogs))
{}

// The order matters. Clearing the flag first turns callbacks still queued on the message thread
// into no-ops. The render thread reads the member `cancel`, so it has to be joined before the
// members go; setting `cancel` asks the renderer to stop early, which shortens that wait.
FileExchange::~FileExchange()
{
    alive->store(false);
    cancel.store(true);
    if (renderThread.joinable())
        renderThread.join();
    dialogs.reset();
}

// Until a renderer is set, the "wav" command answers "Can't render". A render already running
// keeps the copy it started with.
void FileExchange::setLoopRenderer(LoopRenderer renderer)
{
    loopRenderer = std::move(renderer);
}

void FileExchange::run(const juce::Array<juce::var>& arguments, Completion completion)
{
    if (busy)
    {
        completion(messageResult("Busy"));
        return;
    }
    const auto command = arguments.isEmpty() ? juce::String() : arguments.getReference(0).toString();
    // Tells a missing index from index 0, which a plain conversion of a void value would give.
    const auto argument = [&arguments]() -> std::optional<int> {
        if (arguments.size() < 2 || arguments.getReference(1).isVoid() || arguments.getReference(1).isUndefined())
            return std::nullopt;
        return static_cast<int>(arguments.getReference(1));
    };
    // A missing argument reads as void, which exportLength takes as the default length and the
    // stems switch as false.
    const auto argumentAt = [&arguments](int index) {
        return index < arguments.size() ? arguments[index] : juce::var();
    };

    if (command == "presetSave")
    {
        // The document is written now, so edits made while the dialog is open do not reach the
        // file.
        save("Save preset", defaultFileName("preset" + documentExtension("preset")), wildcardFor("preset"),
             utf8Bytes(writePresetDocument(access)), std::move(completion));
    }
    else if (command == "presetLoad")
    {
        open(
            "Load preset", wildcardFor("preset"),
            [this](const juce::MemoryBlock& bytes) { return loadPresetDocument(access, bytes); },
            std::move(completion));
    }
    else if (command == "soundSave")
    {
        const auto index = argument();
        if (!index || *index < 0 || *index >= access.instrumentCount())
        {
            // An empty message is also what a cancelled dialog answers.
            completion(messageResult({}));
            return;
        }
        save("Save sound", defaultFileName(access.instrumentName(*index) + documentExtension("sound")),
             wildcardFor("sound"), utf8Bytes(writeSoundDocument(access, *index)), std::move(completion));
    }
    else if (command == "soundLoad")
    {
        open(
            "Load sound", wildcardFor("sound"),
            [this](const juce::MemoryBlock& bytes) { return loadSoundDocument(access, bytes); }, std::move(completion));
    }
    else if (command == "midiExport" && isSongChoice(argumentAt(1)))
    {
        // This branch has to stand before the pattern's, where exportLength would refuse "song".
        const auto snapshot = access.songForExport();
        const auto length = songExportLength(snapshot);
        if (length.refusal.isNotEmpty())
        {
            completion(messageResult(length.refusal));
            return;
        }
        // Read once, so that every note of the file is looked up in the same map.
        const bool generalMidi = access.usesGeneralMidiMap();
        const auto bytes = writeSongMidi(
            snapshot, [this, generalMidi](int index) { return access.noteForInstrument(index, generalMidi); });
        save("Export MIDI", defaultFileName("song " + tempoText(snapshot.bpm) + " BPM.mid"), "*.mid", bytes,
             std::move(completion));
    }
    else if (command == "midiExport")
    {
        const auto snapshot = access.patternForExport();
        const auto length = exportLength(snapshot, argumentAt(1));
        if (length.refusal.isNotEmpty())
        {
            completion(messageResult(length.refusal));
            return;
        }
        const bool generalMidi = access.usesGeneralMidiMap();
        const auto bytes = writePatternMidi(
            snapshot, [this, generalMidi](int index) { return access.noteForInstrument(index, generalMidi); },
            length.bars);
        save("Export MIDI", defaultFileName("pattern " + tempoText(snapshot.bpm) + " BPM.mid"), "*.mid", bytes,
             std::move(completion));
    }
    else if (command == "midiImport" && isSlot(argumentAt(1)))
    {
        const int slot = static_cast<int>(argumentAt(1));
        open(
            "Import MIDI into " + juce::String(slotLabel(slot)), "*.mid;*.midi",
            [this, slot](const juce::MemoryBlock& bytes) { return importIntoSlot(slot, bytes); },
            std::move(completion));
    }
    else if (command == "midiImport")
    {
        // Also reached when a slot argument is given but isSlot rejects it, for example 16 or 2.5.
        // The parser's result goes back to the page as the answer.
        open(
            "Import MIDI", "*.mid;*.midi",
            [this](const juce::MemoryBlock& bytes) { return parseMidiImport(access, bytes); }, std::move(completion));
    }
    else if (command == "wav")
    {
        startLoopRender(argumentAt(1), static_cast<bool>(argumentAt(2)), std::move(completion));
    }
    else
    {
        completion(messageResult({}));
    }
}

// A MIDI file into a slot of the bank, applied here as the page applies an
// import to the current pattern: the slot's lanes and the file's tempo.
juce::var FileExchange::importIntoSlot(int slot, const juce::MemoryBlock& bytes)
{
    // The slot and settings edits need the concrete processor; behind any other one the import
    // ends with a message and changes nothing.
    auto* processor = dynamic_cast<OrvikProcessor*>(&access.audioProcessor());
    const auto import = importMidiPattern(bytes.getData(), bytes.getSize(), midiImportSettings(access));
    if (!import.pattern || processor == nullptr)
        return messageResult(import.pattern ? juce::String("Can't import") : import.message);
    processor->sequencerStore().editSlot(
        slot, [&import](Pattern& pattern) { applyImportedPattern(pattern, *import.pattern); });
    processor->editSettings([&import](SequencerSettings& settings) { applyImportedTempo(settings, *import.pattern); });
    // Only a successful import carries "reload"; the refusals above hold just the message.
    return messageResult("Imported into " + juce::String(slotLabel(slot)), "reload", true);
}

void FileExchange::save(const juce::String& title, const juce::String& proposedName, const juce::String& wildcard,
                        const juce::MemoryBlock& bytes, Completion completion)
{
    if (bytes.isEmpty())
    {
        completion(messageResult("Nothing to save"));
        return;
    }
    // "*.mid" gives ".mid", which the callback appends where the chosen name lacks it.
    const auto extension = wildcard.fromFirstOccurrenceOf("*", false, false);
    busy = true;
    // The callback runs after this function has returned, so it holds its own copies of the bytes
    // and the extension.
    dialogs->chooseFileToSave(
        title, lastFolder().getChildFile(proposedName), wildcard,
        [this, flag = alive, extension, bytes, completion = std::move(completion)](const juce::File& chosen) {
            // Tested before any member is used: once the flag is false, `this` may be gone.
            if (!flag->load())
                return;
            // Cleared before the completion runs, so that the completion can start another
            // command.
            busy = false;
            if (chosen == juce::File())
            {
                completion(messageResult({}));
                return;
            }
            auto file = chosen;
            // "beat" becomes "beat.mid" and "beat.MID" stays, but "beat.wav" becomes
            // "beat.wav.mid".
            if (extension.isNotEmpty() && !file.getFileName().endsWithIgnoreCase(extension))
                file = juce::File(file.getFullPathName() + extension);
            setLastFolder(file.getParentDirectory());
            const bool written = replaceFileContent(file, bytes.getData(), bytes.getSize());
            completion(messageResult(written ? "Saved" : "Can't write the file"));
        });
}

void FileExchange::open(const juce::String& title, const juce::String& wildcard, Parser parser, Completion completion)
{
    busy = true;
    dialogs->chooseFileToOpen(
        title, lastFolder(), wildcard,
        [this, flag = alive, parser = std::move(parser), completion = std::move(completion)](const juce::File& chosen) {
            if (!flag->load())
                return;
            busy = false;
            if (chosen == juce::File())
            {
                completion(messageResult({}));
                return;
            }
            setLastFolder(chosen.getParentDirectory());
            const auto bytes = readFileBytes(chosen, maximumFileBytes);
            // The parser runs only on bytes that were read; without them the processor is left as
            // it was.
            completion(bytes ? parser(*bytes) : messageResult("Can't read the file"));
        });
}

void FileExchange::startLoopRender(const juce::var& lengthChoice, bool stems, Completion completion)
{
    // The current pattern, or the song from its first entry: a song that
    // loops is a loop like a pattern's, one that plays once ends with its
    // tail.
    const bool song = isSongChoice(lengthChoice);
    double tempo = 120.0;
    ExportLength length;
    bool appendTail = false;
    if (song)
    {
        const auto snapshot = access.songForExport();
        tempo = snapshot.bpm;
        length = songExportLength(snapshot);
        appendTail = !snapshot.song.loop;
    }
    else
    {
        const auto snapshot = access.patternForExport();
        tempo = snapshot.bpm;
        length = exportLength(snapshot, lengthChoice);
    }
    if (length.refusal.isNotEmpty())
    {
        completion(messageResult(length.refusal));
        return;
    }
    const int bars = length.bars;
    // A processor that has not been given a rate reports 0; the render then runs at 44100 Hz.
    const double currentRate = access.audioProcessor().getSampleRate();
    const double sampleRate = currentRate > 0.0 ? currentRate : 44100.0;
    // With stems, the length must also fit maximumStemFrames. If loopLengthFrames gives no length
    // at all, this test lets it pass and the next one refuses it.
    if (const auto frames = loopLengthFrames(bars, tempo, sampleRate); stems && frames && *frames > maximumStemFrames)
    {
        completion(messageResult(stemsTooLong(*frames, sampleRate)));
        return;
    }
    if (!loopLengthFrames(bars, tempo, sampleRate))
    {
        completion(messageResult("Can't render: the " + juce::String(song ? "song" : "loop")
                                 + " would be longer than ten minutes"));
        return;
    }
    ProcessorAccess::OfflinePlay play;
    play.song = song;
    // Made here, on the calling thread, so that the renderer works on the copy and not on the
    // playing processor. Shared ownership lets the closures that carry it be copied, as
    // std::function requires.
    std::shared_ptr<juce::AudioProcessor> copy =
        loopRenderer ? std::shared_ptr<juce::AudioProcessor>(access.createOfflineCopy(tempo, play)) : nullptr;
    if (copy == nullptr)
    {
        completion(messageResult("Can't render"));
        return;
    }

    // For example "Tavro loop 1 bar 120 BPM.wav" or "Tavro loop 4 bars 128.5 BPM.wav".
    const auto proposedName = song ? defaultFileName("song " + tempoText(tempo) + " BPM.wav")
                                   : defaultFileName("loop " + juce::String(bars) + (bars == 1 ? " bar " : " bars ")
                                                     + tempoText(tempo) + " BPM.wav");
    // Raised only after the last refusal, since nothing would lower it on those early returns.
    busy = true;
    cancel.store(false);
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // terminates the program. Its render is already over, as busy was clear, so the wait is short.
    if (renderThread.joinable())
        renderThread.join();

    LoopRequest request{std::move(copy), sampleRate, tempo, bars, stems, appendTail};
    renderThread = std::thread([this, flag = alive, request = std::move(request), renderer = loopRenderer, proposedName,
                                completion = std::move(completion)]() mutable {
        auto files = renderer(request, cancel);
        // The copy and the completion belong to the message thread.
        juce::MessageManager::callAsync([this, flag, copy = std::move(request.copy), files = std::move(files),
                                         proposedName, completion = std::move(completion)]() mutable {
            // Released before the flag test, so the copy is destroyed on the message thread even
            // when this object has gone.
            copy.reset();
            if (!flag->load())
                return;
            finishLoopRender(std::move(files), proposedName, completion);
        });
    });
}

void FileExchange::finishLoopRender(LoopFiles files, const juce::String& proposedName, const Completion& completion)
{
    // Lowered for the failure answer below; save and saveLoop raise it again for their dialog.
    busy = false;
    if (files.loop.isEmpty())
    {
        completion(messageResult("Can't render"));
        return;
    }
    if (files.stems.empty())
        save("Export loop", proposedName, "*.wav", files.loop, completion);
    else
        saveLoop(std::move(files), proposedName, completion);
}

// The loop where the user chooses, its stems beside it.
void FileExchange::saveLoop(LoopFiles files, const juce::String& proposedName, Completion completion)
{
    busy = true;
    // Copies of the callback then share one set of audio data instead of duplicating it.
    auto shared = std::make_shared<LoopFiles>(std::move(files));
    dialogs->chooseFileToSave(
        "Export loop and stems", lastFolder().getChildFile(proposedName), "*.wav",
        [this, flag = alive, shared, completion = std::move(completion)](const juce::File& chosen) {
            if (!flag->load())
                return;
            busy = false;
            if (chosen == juce::File())
            {
                completion(messageResult({}));
                return;
            }
            auto file = chosen;
            if (!file.getFileName().endsWithIgnoreCase(".wav"))
                file = juce::File(file.getFullPathName() + ".wav");
            setLastFolder(file.getParentDirectory());
            // The loop goes first: if it cannot be written, no stem is.
            if (!replaceFileContent(file, shared->loop.getData(), shared->loop.getSize()))
            {
                completion(messageResult("Can't write the file"));
                return;
            }
            // The first stem that fails ends the export and is named in the answer; the loop and
            // the stems written before it stay on disk.
            for (const auto& [name, bytes] : shared->stems)
                if (!replaceFileContent(stemFile(file, name), bytes.getData(), bytes.getSize()))
                {
                    completion(messageResult("Can't write the stem " + stemFile(file, name).getFileName()));
                    return;
                }
            completion(messageResult("Saved the loop and its " + juce::String(shared->stems.size()) + " stems"));
        });
}
} // namespace marrow
