#pragma once

#include "processor/PatternExport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace marrow
{
// What the editor, the document and kit code and the loop export see of the
// processor. Instrument indices are catalogue order (bd, sd, lt, mt, ht, rs,
// hc, chh, ohh, cr, rc). The order of the functions is fixed.
class ProcessorAccess
{
public:
    virtual ~ProcessorAccess() = default;

    // The processor itself.
    virtual juce::AudioProcessor& audioProcessor() = 0;

    // The saved state without its setup properties, for preset documents.
    virtual std::unique_ptr<juce::XmlElement> presetState() = 0;

    // Applies a preset's state tree while the sequencer keeps running; false,
    // with nothing changed, when it is not a valid state.
    virtual bool applyPresetState(const juce::XmlElement& state) = 0;

    // 11.
    virtual int instrumentCount() const = 0;

    // Id ("bd") and display name ("Bass Drum"); empty above index 10.
    virtual juce::String instrumentId(int index) const = 0;
    virtual juce::String instrumentName(int index) const = 0;

    // Ids of every parameter that starts with the instrument id and "_", in
    // parameter order; empty above index 10.
    virtual juce::StringArray instrumentParameterIds(int index) const = 0;

    // A snapshot of the pattern for MIDI export.
    virtual PatternExport patternForExport() const = 0;

    // The host's tempo when a host provides one; never in this program.
    virtual std::optional<double> hostTempo() const = 0;

    // True when `note_map` selects "General MIDI".
    virtual bool usesGeneralMidiMap() const = 0;

    // Note maps: the note of an instrument (-1 above index 10) and the
    // instrument a note plays (-1 for none).
    virtual int noteForInstrument(int index, bool generalMidi) const = 0;
    virtual int instrumentForNote(int note, bool generalMidi) const = 0;

    // A private playing copy of this processor at `tempo`, for offline
    // rendering; the caller owns it, prepares it and renders from it.
    virtual std::unique_ptr<juce::AudioProcessor> createOfflineCopy(double tempo) = 0;

    // Stops the sequencer of `processor` if it is one of ours.
    virtual void stopSequencerOf(juce::AudioProcessor& processor) = 0;

    // What keeps the samples the sound names from playing ("Can't find
    // kick.wav: Bass Drum plays Tavro's sound", joined by "; "); empty when
    // every one plays.
    virtual juce::String sampleProblems() const = 0;
};
} // namespace marrow
