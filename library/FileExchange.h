#pragma once

#include "library/FileDialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace marrow
{
class ProcessorAccess;

// The page's file commands ("exchange"): presets, single-instrument sounds,
// the pattern as a MIDI file, a MIDI file as a pattern and the pattern as a
// rendered loop. Each command shows a file dialog, reads or writes one file
// and answers with a result object {"msg": text, ...}; the empty text means
// there is nothing to report.
//
// Message thread only. One command runs at a time: from the moment a dialog
// opens or a render starts until its result is handled, every command is
// answered "Busy". Destroying the exchange drops every late answer: a
// completion is never called after the destructor has run.
class FileExchange
{
public:
    // Receives the result object; called exactly once per command while the
    // exchange exists, at once or when the dialog or render has finished.
    using Completion = std::function<void(juce::var result)>;

    // Turns the bytes of a chosen file into the result object.
    using Parser = std::function<juce::var(const juce::MemoryBlock& bytes)>;

    // What the loop render is given and gives back (the "wav" command). Runs
    // on a thread of its own with a private processor copy; polls `cancel`
    // and returns the WAV file's bytes, or nothing when it cannot render or
    // was cancelled.
    struct LoopRequest
    {
        std::shared_ptr<juce::AudioProcessor> copy;
        double sampleRate = 44100.0;
        double tempo = 120.0;
        int bars = 1;
        bool stems = false;      // one loop per instrument and one of the effects' return beside the loop
        bool appendTail = false; // a song that plays once: its tail after its end, not folded onto its start
    };
    // The loop's WAV bytes and, when asked, each stem's by name ("bd" ..
    // "fx"); an empty loop when it cannot be rendered or was cancelled.
    struct LoopFiles
    {
        juce::MemoryBlock loop;
        std::vector<std::pair<juce::String, juce::MemoryBlock>> stems;
    };
    using LoopRenderer = std::function<LoopFiles(const LoopRequest& request, const std::atomic<bool>& cancel)>;

    // The largest file an open dialog reads.
    static constexpr std::size_t maximumFileBytes = 4 * 1024 * 1024;

    FileExchange(ProcessorAccess& processor, std::unique_ptr<FileDialogs> dialogs);
    ~FileExchange();

    FileExchange(const FileExchange&) = delete;
    FileExchange& operator=(const FileExchange&) = delete;

    // One command: arguments[0] is the command ("presetSave", "presetLoad",
    // "soundSave" index, "soundLoad", "midiExport" length, "midiImport"
    // [slot], "wav" length stems); anything else is answered with the empty
    // message. "midiImport" answers the pattern for the page to apply to the
    // current one, or, given a slot 0..15, applies it to that slot itself
    // (lanes and tempo) and asks the page to reload.
    // A length is what ExportLength.h reads (bars, "cycle", "loop" or
    // nothing); `stems` is true for the loop's stems beside it, written next
    // to the chosen file ("loop.wav", "loop-bd.wav" .. "loop-fx.wav").
    void run(const juce::Array<juce::var>& arguments, Completion completion);

    // Offers `bytes` in a save dialog ("Saved", "Can't write the file", the
    // empty message when cancelled, "Nothing to save" without bytes). The
    // extension is the wildcard after its first "*"; a chosen name without it
    // gets it appended.
    void save(const juce::String& title, const juce::String& proposedName, const juce::String& wildcard,
              const juce::MemoryBlock& bytes, Completion completion);

    // Shows an open dialog and answers with the parser's result for the
    // chosen file's bytes ("Can't read the file" above 4 MiB or unreadable,
    // the empty message when cancelled).
    void open(const juce::String& title, const juce::String& wildcard, Parser parser, Completion completion);

    // Installs the loop render of the "wav" command; until one is installed
    // "wav" answers "Can't render".
    void setLoopRenderer(LoopRenderer renderer);

    bool isBusy() const noexcept { return busy; }

private:
    void startLoopRender(const juce::var& length, bool stems, Completion completion);
    void finishLoopRender(LoopFiles files, const juce::String& proposedName, const Completion& completion);
    void saveLoop(LoopFiles files, const juce::String& proposedName, Completion completion);
    juce::var importIntoSlot(int slot, const juce::MemoryBlock& bytes);

    ProcessorAccess& access;
    std::unique_ptr<FileDialogs> dialogs;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> cancel{false};
    std::thread renderThread;
    LoopRenderer loopRenderer;
    bool busy = false;
};

// The product name, a blank, and what follows: "Tavro preset.tavropreset".
juce::String defaultFileName(const juce::String& rest);

// A tempo as file names show it: the nearest whole number when the tempo is
// within 0.05 of it, otherwise one decimal place (120.04 -> "120", 97.5 ->
// "97.5", 99.94 -> "99.9").
juce::String tempoText(double tempo);

// The result object {"msg": message}.
juce::var messageResult(const juce::String& message);
} // namespace marrow
