#pragma once

#include "processor/SampleDecoder.h"
#include "processor/SampleRef.h"
#include "sequencer/SampleHandOver.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>

namespace marrow
{
// The user's samples of one processor, message side: which instrument plays
// which file, the decoded frames, and why a sample a kit or a state names is
// not playing (the file is gone, changed or cannot be read: the instrument
// then plays its own sound, and the reference is kept, so that saving loses
// nothing and the file plays again once it is back). Every change is offered
// to the audio thread through the processor's SampleHandOver.
//
// Files are read and decoded outside the bank's lock; the lock guards the
// entries and the offers, so any message-side thread may call (the page's
// functions, a host restoring a session, the loop export copying the
// processor). The audio thread never touches the bank.
class SampleBank
{
public:
    // What an instrument plays.
    struct Status
    {
        std::optional<SampleRef> ref;                     // none: its own sound
        std::shared_ptr<const std::vector<float>> frames; // the decoded sample, when it plays
        juce::String problem;                             // why a named sample does not play
        juce::String format;                              // "WAV", ... when it plays
        int sourceRate = 0;
        int sourceChannels = 0;
    };

    explicit SampleBank(SampleHandOver& handOver) : handOver(handOver) {}

    SampleBank(const SampleBank&) = delete;
    SampleBank& operator=(const SampleBank&) = delete;

    // The instrument (catalogue index) plays `file`, whole. Returns the
    // empty message, or why the file cannot be played (nothing changes).
    juce::String load(int instrument, const juce::File& file);

    // The instrument plays what `ref` names (its own sound for none): the
    // file is read and its hash compared. A file that is gone, changed or
    // unreadable leaves the instrument on its own sound with the reference
    // kept and the problem noted. Returns the empty message or the problem
    // with the instrument's fallback ("Can't find kick.wav: Bass Drum plays
    // Tavro's sound").
    juce::String restore(int instrument, const std::optional<SampleRef>& ref);

    // restore() for every instrument; the messages of those with problems,
    // joined by "; ".
    juce::String restoreAll(const KitSamples& samples);

    // The same messages for the samples as they stand.
    juce::String problems() const;

    // Back to the instrument's own sound.
    void clear(int instrument);

    // Moves the start and end points of a playing sample (frames at 44100
    // Hz, clamped to the sample, at least one frame apart). False when the
    // instrument plays no sample.
    bool setPoints(int instrument, int start, int end);

    // The references of every instrument, as kits and states keep them.
    KitSamples references() const;

    Status status(int instrument) const;

    // Takes the other bank's samples as they are, reading no file: for an
    // offline copy of the processor.
    void copyFrom(const SampleBank& other);

    // Frees what the audio thread has let go of.
    void collect();

private:
    void offerLocked(int instrument);
    std::shared_ptr<const std::vector<float>> framesWithHash(const juce::String& sha256) const;

    SampleHandOver& handOver;
    mutable juce::CriticalSection lock;
    std::array<Status, instrumentCount> entries;
};
} // namespace marrow
