#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <vector>

namespace marrow
{
class ProcessorAccess;

// Sound documents (".tavrosound"): the envelope of kind "sound" with the
// instrument's id and name ("voice", "name") and one "PARAM" element per
// parameter of that instrument (id, value in its own units, and a display
// text that is never read back).

// The document of one instrument (catalogue index); empty for an index
// outside the instruments.
juce::String writeSoundDocument(ProcessorAccess& processor, int instrument);

struct SoundValue
{
    juce::RangedAudioParameter* parameter;
    float value; // in the parameter's own units
};

// The checked document: the instrument it is for and the values to set, in
// document order, or the refusal ("Not a Tavro sound", "Made by a newer
// Tavro", "Damaged sound"). A value that is missing, not a number, or
// outside its parameter's range refuses the whole document.
struct SoundRead
{
    int instrument = -1;
    std::vector<SoundValue> values;
    juce::String message;
};

SoundRead readSoundDocument(ProcessorAccess& processor, const void* data, std::size_t size);

// The "soundLoad" parser: sets the values (each in its own change gesture)
// and answers {"msg": "Loaded", "voice": instrument}, or the refusal with
// nothing changed.
juce::var loadSoundDocument(ProcessorAccess& processor, const juce::MemoryBlock& bytes);
} // namespace marrow
