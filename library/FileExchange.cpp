/*
 * Runs the page's file commands on the message thread, with a worker thread for the loop render
 * alone. run picks the command and hands finished bytes to save or a parser to open; both show a
 * dialog and go on in its callback, which calls the completion. A render goes from startLoopRender
 * to the worker, comes back as a posted message to finishLoopRender and then takes the same save
 * path. The busy flag spans these waits, and the shared alive flag tells late callbacks that the
 * exchange is gone.
 */
#include "library/FileExchange.h"

#include "common/FileContent.h"
#include "library/DocumentEnvelope.h"
#include "library/ExchangeResult.h"
#include "library/LastFolder.h"
#include "library/MidiImport.h"
#include "library/PresetDocument.h"
#include "library/SoundDocument.h"
#include "processor/PatternMidi.h"
#include "processor/ProcessorAccess.h"

#include <cmath>

namespace marrow
{
namespace
{
constexpr int maximumLoopBars = 16;

juce::MemoryBlock utf8Bytes(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

juce::String wildcardFor(const juce::String& kind)
{
    return "*" + documentExtension(kind);
}
} // namespace

juce::String defaultFileName(const juce::String& rest)
{
    return juce::String(productName) + " " + rest;
}

juce::String tempoText(double tempo)
{
    const double whole = std::round(tempo);
    // The 1e-9 absorbs binary rounding in the subtraction, so a tempo that is 0.05 away on paper
    // still counts as whole. Without this case 120.04 would come out as "120.0".
    if (std::abs(tempo - whole) <= 0.05 + 1e-9)
        return juce::String(static_cast<long long>(whole));
    return juce::String(tempo, 1);
}

FileExchange::FileExchange(ProcessorAccess& processor, std::unique_ptr<FileDialogs> fileDialogs)
    : access(processor), dialogs(std::move(fileDialogs))
{}

FileExchange::~FileExchange()
{
    // The order matters. Lowering the flag first makes callbacks that are already queued return
    // without touching this object; they hold their own reference to the flag, so they can read it
    // afterwards. Cancelling before the join lets a polling renderer stop early, and the join must
    // come before the members go, because the worker reads cancel through this.
    alive->store(false);
    cancel.store(true);
    if (renderThread.joinable())
        renderThread.join();
    dialogs.reset();
}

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
    // Keeps a missing argument apart from 0: "soundSave" refuses without an index, while "wav"
    // falls back to one bar.
    const auto argument = [&arguments]() -> std::optional<int> {
        if (arguments.size() < 2 || arguments.getReference(1).isVoid() || arguments.getReference(1).isUndefined())
            return std::nullopt;
        return static_cast<int>(arguments.getReference(1));
    };

    if (command == "presetSave")
    {
        // The document is written before the dialog opens, so the file holds the sound as it was
        // when the command arrived, not when the user picks a name.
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
    else if (command == "midiExport")
    {
        const auto snapshot = access.patternForExport();
        const bool generalMidi = access.usesGeneralMidiMap();
        const auto bytes = writePatternMidi(
            snapshot, [this, generalMidi](int index) { return access.noteForInstrument(index, generalMidi); });
        save("Export MIDI", defaultFileName("pattern " + tempoText(snapshot.bpm) + " BPM.mid"), "*.mid", bytes,
             std::move(completion));
    }
    else if (command == "midiImport")
    {
        open(
            "Import MIDI", "*.mid;*.midi",
            [this](const juce::MemoryBlock& bytes) { return parseMidiImport(access, bytes); }, std::move(completion));
    }
    else if (command == "wav")
    {
        const auto bars = argument();
        // Out-of-range counts are pulled in rather than refused: 0 renders 1 bar, 40 renders 16.
        startLoopRender(bars ? std::clamp(*bars, 1, maximumLoopBars) : 1, std::move(completion));
    }
    else
    {
        completion(messageResult({}));
    }
}

void FileExchange::save(const juce::String& title, const juce::String& proposedName, const juce::String& wildcard,
                        const juce::MemoryBlock& bytes, Completion completion)
{
    if (bytes.isEmpty())
    {
        completion(messageResult("Nothing to save"));
        return;
    }
    const auto extension = wildcard.fromFirstOccurrenceOf("*", false, false);
    // Raised before the dialog call because the answer lowers it; an answer given within the call
    // would otherwise leave the exchange busy for good.
    busy = true;
    dialogs->chooseFileToSave(
        title, lastFolder().getChildFile(proposedName), wildcard,
        [this, flag = alive, extension, bytes, completion = std::move(completion)](const juce::File& chosen) {
            if (!flag->load())
                return;
            // Lowered before the completion runs, so the completion may start the next command.
            busy = false;
            if (chosen == juce::File())
            {
                completion(messageResult({}));
                return;
            }
            auto file = chosen;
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
            completion(bytes ? parser(*bytes) : messageResult("Can't read the file"));
        });
}

void FileExchange::startLoopRender(int bars, Completion completion)
{
    const double tempo = access.patternForExport().bpm;
    const double currentRate = access.audioProcessor().getSampleRate();
    // A rate of 0 means the processor has not been prepared yet, so the render needs a rate of its
    // own.
    const double sampleRate = currentRate > 0.0 ? currentRate : 44100.0;
    std::shared_ptr<juce::AudioProcessor> copy =
        loopRenderer ? std::shared_ptr<juce::AudioProcessor>(access.createOfflineCopy(tempo)) : nullptr;
    if (copy == nullptr)
    {
        completion(messageResult("Can't render"));
        return;
    }

    const auto proposedName = defaultFileName("loop " + juce::String(bars) + (bars == 1 ? " bar " : " bars ")
                                              + tempoText(tempo) + " BPM.wav");
    busy = true;
    cancel.store(false);
    // Assigning to a std::thread that is still joinable ends the program. The wait is short: busy
    // was lowered by the message the previous worker posted as its last step, so that worker is
    // already finishing.
    if (renderThread.joinable())
        renderThread.join();

    LoopRequest request{std::move(copy), sampleRate, tempo, bars};
    // The worker gets its own copy of the renderer, so installing another one during a render does
    // not disturb it.
    renderThread = std::thread([this, flag = alive, request = std::move(request), renderer = loopRenderer, proposedName,
                                completion = std::move(completion)]() mutable {
        auto bytes = renderer(request, cancel);
        // The copy and the completion belong to the message thread.
        juce::MessageManager::callAsync([this, flag, copy = std::move(request.copy), bytes = std::move(bytes),
                                         proposedName, completion = std::move(completion)]() mutable {
            copy.reset();
            if (!flag->load())
                return;
            finishLoopRender(std::move(bytes), proposedName, completion);
        });
    });
}

void FileExchange::finishLoopRender(juce::MemoryBlock bytes, const juce::String& proposedName,
                                    const Completion& completion)
{
    // Lowered for the failure answer below. On success save raises it again within the same
    // message, so no other command gets in between.
    busy = false;
    if (bytes.isEmpty())
    {
        completion(messageResult("Can't render"));
        return;
    }
    save("Export loop", proposedName, "*.wav", bytes, completion);
}
} // namespace marrow
