#include "RenderOptions.h"

#include "library/KitBundle.h"
#include "processor/FactoryKits.h"
#include "sequencer/SequencerContent.h"

#include <algorithm>

namespace marrow::render
{
namespace
{
// A whole decimal number within [low, high], nothing otherwise.
std::optional<int> wholeNumber(const juce::String& text, int low, int high)
{
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly("0123456789"))
        return std::nullopt;
    const int value = text.getIntValue();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

juce::String quoted(const juce::String& text)
{
    return "'" + text + "'";
}
} // namespace

juce::String slotLabel(int slot)
{
    return juce::String(marrow::slotLabel(slot));
}

namespace
{
// A slot as given: 1..16 or A1..B8 (letter case does not matter).
std::optional<int> slotNumber(const juce::String& text)
{
    if (const auto number = wholeNumber(text, 1, 16))
        return *number - 1;
    for (int slot = 0; slot < 16; ++slot)
        if (text.equalsIgnoreCase(slotLabel(slot)))
            return slot;
    return std::nullopt;
}
} // namespace

juce::String KitChoice::label() const
{
    return file != juce::File() ? file.getFileNameWithoutExtension() : name;
}

ParsedOptions parseRenderOptions(const std::vector<juce::String>& arguments, const juce::File& workingFolder)
{
    RenderOptions options;
    juce::StringArray seen;
    juce::StringArray kitsSeen;

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        juce::String name = arguments[i];
        std::optional<juce::String> inlineValue;
        if (name.startsWith("--") && name.contains("="))
        {
            inlineValue = name.fromFirstOccurrenceOf("=", false, false);
            name = name.upToFirstOccurrenceOf("=", false, false);
        }

        if (name == "-h" || name == "--help")
        {
            options.help = true;
            return {options, {}};
        }
        if (name == "--json" || name == "--melodic-toms" || name == "--stems" || name == "--song")
        {
            if (inlineValue)
                return {std::nullopt, name + " takes no value"};
            auto& flag = name == "--json"    ? options.json
                         : name == "--stems" ? options.stems
                         : name == "--song"  ? options.song
                                             : options.melodicToms;
            flag = true;
            continue;
        }

        const bool takesValue = name == "--preset" || name == "--kit" || name == "--kit-folder" || name == "--midi"
                                || name == "--pattern" || name == "--bars" || name == "--rate" || name == "--jobs"
                                || name == "-o" || name == "--output";
        if (!takesValue)
            return {std::nullopt, name.startsWith("-") ? "unknown option " + quoted(name)
                                                       : "unexpected argument " + quoted(name)
                                                             + " (files follow --preset, --kit, --midi or -o)"};
        if (name == "--output")
            name = "-o";
        if (name != "--kit" && name != "--pattern" && seen.contains(name))
            return {std::nullopt, name + " is given twice"};
        seen.add(name);

        juce::String value;
        if (inlineValue)
            value = *inlineValue;
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return {std::nullopt, name + " needs a value"};
        if (value.isEmpty())
            return {std::nullopt, name + " needs a value"};

        if (name == "--preset")
            options.preset = workingFolder.getChildFile(value);
        else if (name == "--midi")
            options.midi = workingFolder.getChildFile(value);
        else if (name == "-o")
            options.output = workingFolder.getChildFile(value);
        else if (name == "--kit-folder")
        {
            options.kitFolder = workingFolder.getChildFile(value);
            if (!options.kitFolder.isDirectory())
                return {std::nullopt, "--kit-folder " + quoted(value) + " is not a folder"};
        }
        else if (name == "--kit")
        {
            KitChoice kit;
            if (value.endsWithIgnoreCase(".kit") || value.endsWithIgnoreCase(kitBundleExtension)
                || value.containsChar('/'))
                kit.file = workingFolder.getChildFile(value);
            else
                kit.name = value.trim();
            const auto identity = kit.file != juce::File() ? kit.file.getFullPathName() : kit.name.toLowerCase();
            if (kitsSeen.contains(identity))
                return {std::nullopt, "--kit " + quoted(value) + " is given twice"};
            kitsSeen.add(identity);
            options.kits.push_back(kit);
        }
        else if (name == "--pattern")
        {
            if (value == "all")
                options.allPatterns = true;
            else if (const auto slot = slotNumber(value))
            {
                if (std::find(options.patterns.begin(), options.patterns.end(), *slot) != options.patterns.end())
                    return {std::nullopt, "--pattern " + quoted(value) + " is given twice"};
                options.patterns.push_back(*slot);
            }
            else
                return {std::nullopt,
                        "--pattern must be a slot from 1 to 16 or A1 to B8, or all, not " + quoted(value)};
        }
        else if (name == "--bars")
        {
            if (value == "cycle" || value == "loop")
                options.length = value;
            else if (const auto bars = wholeNumber(value, minimumBars, maximumBars))
                options.length = *bars;
            else
                return {std::nullopt, "--bars must be a whole number from " + juce::String(minimumBars) + " to "
                                          + juce::String(maximumBars) + ", cycle or loop, not " + quoted(value)};
        }
        else if (name == "--rate")
        {
            const auto rate = wholeNumber(value, minimumRate, maximumRate);
            if (!rate)
                return {std::nullopt, "--rate must be a whole number of Hz from " + juce::String(minimumRate) + " to "
                                          + juce::String(maximumRate) + ", not " + quoted(value)};
            options.rate = *rate;
        }
        else if (name == "--jobs")
        {
            const auto jobs = wholeNumber(value, 1, maximumJobs);
            if (!jobs)
                return {std::nullopt, "--jobs must be a whole number from 1 to " + juce::String(maximumJobs) + ", not "
                                          + quoted(value)};
            options.jobs = *jobs;
        }
    }

    const bool hasPreset = options.preset != juce::File();
    const bool hasMidi = options.midi != juce::File();
    if (hasPreset && hasMidi)
        return {std::nullopt, "--preset brings its own pattern: give it without --midi"};
    if (hasMidi && (options.song || options.allPatterns || !options.patterns.empty()))
        return {std::nullopt, "--pattern and --song choose from a preset's bank: give them with --preset"};
    if (options.song && options.patterns.empty() && !options.allPatterns && !options.length.isVoid())
        return {std::nullopt, "--bars is for patterns; --song renders one pass through the song"};
    if (!hasPreset && !hasMidi)
        return {std::nullopt, !options.kits.empty()
                                  ? "--kit needs a pattern: add --midi FILE or --preset FILE"
                                  : "nothing to render: give --preset FILE, or --midi FILE (with --kit)"};
    if (options.output == juce::File())
        return {std::nullopt, "no output file: give -o OUT.wav"};
    return {options, {}};
}

juce::String renderHelpText()
{
    juce::StringArray kits;
    for (const auto& kit : factoryKits())
        kits.add(juce::String::fromUTF8(kit.name.data(), static_cast<int>(kit.name.size())));
    return juce::String(R"(NAME
    tavro-render - render a Tavro pattern to a seamless WAV loop

SYNOPSIS
    tavro-render --preset FILE [--pattern N|all]... [--song] [--kit NAME|FILE]... [OPTIONS] -o OUT.wav
    tavro-render [--kit NAME|FILE]... --midi FILE [OPTIONS] -o OUT.wav
    tavro-render --help

DESCRIPTION
    Renders the pattern and sound of a preset, or a kit playing a MIDI file,
    as a loop of whole 4/4 bars at the pattern's tempo, the same way Tavro's
    "Export loop" does: the sound still ringing after the last bar (reverb
    and delay tails, long cymbals) is folded back onto the loop's start, so
    the file repeats without a seam. The file is stereo 32-bit float WAV. A
    preset rendered here and exported from Tavro with the same length, rate
    and melodic toms gives the same file, sample for sample.

    No display and no audio device are needed; the loop renders as fast as
    the machine allows. While a render that takes longer than a second runs,
    a progress bar is shown on standard error when it is a terminal.

OPTIONS
    --preset FILE
        A Tavro preset document (.tavropreset): sound, mutes, the bank of
        patterns and the song, including the tempo. Without --pattern or
        --song, its current pattern renders.

    --pattern N|all
        A pattern of the preset's bank: 1 to 16, or A1 to A8 and B1 to B8
        as Tavro shows them; "all" for every slot that is not empty. Give
        it several times for several patterns.

    --song
        The preset's song: one pass through its chain from the first
        entry. A song that loops renders as a loop; one that plays once
        ends with its tail after the last bar.

    --midi FILE
        A standard MIDI file, imported as Tavro's "Import MIDI" does: notes
        on their nearest sixteenth step, loud notes accented, the length
        following the notes, the file's first tempo (120 BPM without one).

    --kit NAME|FILE
        The sound: a factory kit by name (letter case does not matter:
        @KITS@), else one of your own kits by name (in Tavro's kit folder,
        ~/.config/Marrow Works/Tavro/Kits, or --kit-folder), a kit file (a
        value ending in .kit or holding a /), or a kit bundle with its
        samples (.tavrokit, as Tavro exports a kit whose instruments play
        samples). With --preset it replaces the preset's sound; with --midi
        the default is the first factory kit. Give it several times to
        render the pattern in each kit.

    A kit or a preset whose instruments play samples needs those files as
    they were when they were chosen: a sample that is gone or has changed
    is bad input. A kit file's relative sample paths start at its folder.

    With several kits, patterns or a song beside patterns, each loop goes
    beside OUT.wav, named after what it holds: its kit, its pattern or
    "song" (OUT-Hard Techno.wav, OUT-A2.wav, OUT-Classic-song.wav).

    --kit-folder FOLDER
        Where kits given by name are looked up after the factory kits
        (default: Tavro's kit folder).

    --bars N|cycle|loop
        The loop's length: 1 to 64 bars, "cycle" for the pattern's whole
        cycle (the bars after which every lane and the fill every N bars
        come round together; refused beyond 64 bars) or "loop" for its
        longest lane loop. The default is Tavro's: the whole cycle, or the
        longest lane loop when the cycle is longer than 64 bars.

    --rate HZ
        The sample rate, 8000 to 192000 (default 44100).

    --melodic-toms
        Plays the toms' step pitches, as Tavro does with Settings > Melodic
        toms on (a preset does not carry that switch).

    --stems
        Also writes the loop's stems beside each loop: one file per
        instrument and one of the effects' return (OUT-bd.wav .. OUT-cr.wav,
        OUT-fx.wav), which add up to the loop. Stems are made for loops up
        to about three minutes.

    --jobs N
        Renders up to N loops at once, each on a core of its own (default
        1, at most 64).

    --json
        Print one JSON object on standard output (an array of them for
        several loops): "output", "kit" (for several kits), "pattern" (its
        slot, A1 .. B8) or "song": true, "frames" (the
        loop's length in sample frames), "rate", "bars", "bpm", "peak" (the
        largest sample magnitude), "renderedSeconds" (audio rendered, the
        tail included), "wallSeconds" (time taken), "realTimeRatio" (the two
        divided) and "stems" (the stems' files, with --stems).

    -o FILE, --output FILE
        The WAV file to write. It is replaced only when the render succeeds.

    -h, --help
        Print this page.

    Options may also be written as --option=value.

EXIT STATUS
    0   every loop was written
    1   a render or its encoding as WAV failed
    2   bad input: options, unreadable or damaged files, an output file
        that cannot be written; one line on standard error says what is
        wrong (options and files are all checked before anything renders)

EXAMPLES
    tavro-render --preset groove.tavropreset -o groove.wav
    tavro-render --kit "Hard Techno" --midi beat.mid --bars 4 --rate 48000 -o beat.wav
    tavro-render --kit "For a friend.tavrokit" --midi beat.mid -o beat.wav
    tavro-render --preset groove.tavropreset --melodic-toms --stems -o groove.wav
    tavro-render --preset groove.tavropreset --kit Classic --kit Warehouse --kit mine.kit --jobs 3 -o groove.wav
    tavro-render --preset live.tavropreset --pattern all --song --jobs 4 -o live.wav
)")
        .replace("@KITS@", kits.joinIntoString(", "));
}
} // namespace marrow::render
