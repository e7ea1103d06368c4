#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace marrow::render
{
// The command line of tavro-render:
//   tavro-render (--preset FILE [--pattern N|all]... [--song] | --midi FILE)
//                [--kit NAME|FILE]... [--kit-folder FOLDER]
//                [--bars N|cycle|loop] [--rate HZ] [--melodic-toms] [--stems]
//                [--jobs N] [--json] -o OUT.wav
// Options may also be written --name=value.

inline constexpr int minimumBars = 1;
inline constexpr int maximumBars = 64;
inline constexpr int defaultRate = 44100;
inline constexpr int minimumRate = 8000;
inline constexpr int maximumRate = 192000;
inline constexpr int maximumJobs = 64;

// A --kit value: a kit file when it ends in ".kit" or holds a "/", else a
// kit by name (a factory kit, or one of the user's kits).
struct KitChoice
{
    juce::String name;
    juce::File file;

    // What the kit is called in messages and in the names of the files of
    // several renders: the name, or the file's name without ".kit".
    juce::String label() const;
};

// A bank slot's name: A1..A8, B1..B8 for slots 0..15.
juce::String slotLabel(int slot);

struct RenderOptions
{
    bool help = false;
    juce::File preset;           // the preset document, or File()
    juce::File midi;             // the MIDI file, or File()
    std::vector<KitChoice> kits; // none: the preset's own sound, or the first factory kit
    juce::File kitFolder;        // where kits are looked up by name; File(): Tavro's kit folder
    std::vector<int> patterns;   // bank slots to render; none (and no song): the preset's current one
    bool allPatterns = false;    // every slot of the preset's bank that is not empty
    bool song = false;           // the preset's song
    juce::var length;            // the loop's length as library/ExportLength.h reads it; void: the default
    int rate = defaultRate;
    bool melodicToms = false;
    bool stems = false;
    int jobs = 1;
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
// relative to `workingFolder`.
ParsedOptions parseRenderOptions(const std::vector<juce::String>& arguments, const juce::File& workingFolder);

// The manual page --help prints.
juce::String renderHelpText();
} // namespace marrow::render
