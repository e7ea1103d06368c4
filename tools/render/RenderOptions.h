#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace marrow::render
{
// The command line of tavro-render:
//   tavro-render (--preset FILE | [--kit NAME|FILE] --midi FILE)
//                [--bars N] [--rate HZ] [--json] -o OUT.wav
// Options may also be written --name=value.

inline constexpr int minimumBars = 1;
inline constexpr int maximumBars = 16;
inline constexpr int defaultRate = 44100;
inline constexpr int minimumRate = 8000;
inline constexpr int maximumRate = 192000;

struct RenderOptions
{
    bool help = false;
    juce::File preset;       // the preset document, or File()
    juce::File midi;         // the MIDI file, or File()
    juce::String kitName;    // a factory kit's name; empty: the first one
    juce::File kitFile;      // a kit file, or File()
    std::optional<int> bars; // nothing: as long as the pattern's longest lane loop
    int rate = defaultRate;
    bool json = false;
    juce::File output;
};

// Either the options or the one line that says what is wrong with them.
struct ParsedOptions
{
    std::optional<RenderOptions> options;
    juce::String error;
};

// Reads the arguments (without the program name). File names are taken
// relative to `workingFolder`. A --kit value names a kit file when it ends in
// ".kit" or holds a "/", a factory kit otherwise.
ParsedOptions parseRenderOptions(const std::vector<juce::String>& arguments, const juce::File& workingFolder);

// The manual page --help prints.
juce::String renderHelpText();
} // namespace marrow::render
