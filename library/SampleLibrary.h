#pragma once

#include "library/FileDialogs.h"

#include <atomic>
#include <functional>
#include <memory>

namespace marrow
{
// The "Load sample…" dialog. Holds at most one dialog; a new one replaces
// the open one. Message thread only; once the library is destroyed no
// completion runs.
class SampleLibrary
{
public:
    using Chosen = std::function<void(const juce::File& file)>;

    explicit SampleLibrary(std::unique_ptr<FileDialogs> dialogs);
    ~SampleLibrary();

    SampleLibrary(const SampleLibrary&) = delete;
    SampleLibrary& operator=(const SampleLibrary&) = delete;

    // Lets the user pick a sound file for `instrumentName`, starting in the
    // last folder (which the choice then moves); `chosen` receives the file,
    // or File() when the dialog was cancelled.
    void chooseSample(const juce::String& instrumentName, Chosen chosen);

    // The instrument a file dropped on the page goes to: the page names the
    // one under the pointer while a file is dragged over it (-1: none).
    void setDropTarget(int instrument) noexcept { dropInstrument = instrument; }
    int dropTarget() const noexcept { return dropInstrument; }

    // The files the dialog offers.
    static constexpr const char* wildcard = "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg;*.oga;*.opus;*.mp3";

private:
    std::unique_ptr<FileDialogs> dialogs;
    int dropInstrument = -1;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};
} // namespace marrow
