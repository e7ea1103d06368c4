#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace plugintest
{
// What both sides of the plug-in comparison play: the same blocks at the
// same rate, the same MIDI notes on the same frames, from the same state.
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 480;
inline constexpr int blockCount = 400; // four seconds

struct Note
{
    int frame;
    int channel;
    int note;
    int velocity;
};

// A two-bar groove at 120 BPM (a sixteenth is 6000 frames), played as
// notes of the drum-rack map, with a melodic tom on channel 3 and an
// all-sound-off in the middle.
inline constexpr std::array<Note, 14> notes{{{0, 10, 36, 120},
                                             {6000, 10, 42, 80},
                                             {12000, 10, 38, 110},
                                             {18000, 10, 42, 70},
                                             {24000, 10, 36, 127},
                                             {30001, 10, 46, 90},
                                             {36479, 10, 38, 100},
                                             {36480, 10, 39, 100},
                                             {48000, 3, 67, 100},
                                             {60000, 10, 49, 127},
                                             {90000, 10, 51, 100},
                                             {96000, 10, 37, 60},
                                             {120000, 10, 36, 100},
                                             {150000, 10, 40, 100}}};
inline constexpr int allSoundOffFrame = 110000;

// The block's MIDI, placed at the notes' frames within it. JUCE's VST3 host
// hands a controller message to a plug-in as a change of the wrapper's
// controller parameter, which reaches the plug-in at the start of the block;
// `controllersAtBlockStart` places the all-sound-off there, as the plug-in
// then receives it.
inline void fillBlock(juce::MidiBuffer& midi, int block, bool controllersAtBlockStart = false)
{
    midi.clear();
    const int start = block * blockSize;
    for (const auto& n : notes)
        if (n.frame >= start && n.frame < start + blockSize)
            midi.addEvent(juce::MidiMessage::noteOn(n.channel, n.note, static_cast<juce::uint8>(n.velocity)),
                          n.frame - start);
    if (allSoundOffFrame >= start && allSoundOffFrame < start + blockSize)
        midi.addEvent(juce::MidiMessage::allSoundOff(1), controllersAtBlockStart ? 0 : allSoundOffFrame - start);
}

// The host's transport scenario: a pattern that follows the host's play head
// and sends its steps as MIDI notes, at 44100 Hz, where a step's note leaves
// on the step's own frame. Polymeter lanes (engine slots) at several rates,
// swing 0.6.
inline constexpr double syncSampleRate = 44100.0;
inline constexpr int syncLargestBlock = 4096;

struct SyncLane
{
    int slot;
    int rate; // 0 quarters .. 5 thirty-seconds
    int length;
    std::uint64_t steps;
};

inline constexpr std::array<SyncLane, 4> syncLanes{{
    {0, 3, 16, 0xFFFF},
    {1, 3, 12, 0b1010'0001},
    {2, 2, 10, 0b10'0001'0011},
    {6, 0, 3, 0b101},
}};
inline constexpr double syncSwing = 0.6;

// The rendering a host is compared with: the file name of the directly
// linked processor's output for `name` ("mix", "buses").
inline juce::String renderingName(const juce::String& name, bool controllersAtBlockStart)
{
    return name + (controllersAtBlockStart ? "-controllers-at-block-start.raw" : ".raw");
}
} // namespace plugintest
