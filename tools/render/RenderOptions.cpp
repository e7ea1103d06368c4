/*
 * Turns the command line into a RenderOptions value or a single line of error text, and builds the
 * manual page. Parsing makes one pass over the arguments, storing values as they come, then checks
 * which options go together once all of them are known. The first problem found ends the parse, so
 * a caller sees one error at a time. Files are only turned into paths here; nothing is opened or
 * checked for existence. The manual page takes its kit names from the factory kits, so that list
 * follows them.
 */
#include "RenderOptions.h"

#include "processor/FactoryKits.h"

namespace marrow::render
{
namespace
{
// A whole decimal number within [low, high], nothing otherwise.
std::optional<int> wholeNumber(const juce::String& text, int low, int high)
{
    // The limit of nine characters keeps the conversion within an int, as 999999999 still fits and
    // ten digits might not. Only digits pass, so signs, spaces and decimal points are refused,
    // while leading zeros are fine: "008" is 8.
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

ParsedOptions parseRenderOptions(const std::vector<juce::String>& arguments, const juce::File& workingFolder)
{
    RenderOptions options;
    // Holds the options with a value that have been read, under one spelling each, to catch
    // repeats.
    juce::StringArray seen;
    // Kept as text until the loop is over; being optional, it also tells whether --kit was given
    // at all, which the later checks need.
    std::optional<juce::String> kit;

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        juce::String name = arguments[i];
        std::optional<juce::String> inlineValue;
        // Only the first '=' splits, so --midi=a=b.mid names the file a=b.mid. The short -o is not
        // split and takes its value from the next argument.
        if (name.startsWith("--") && name.contains("="))
        {
            inlineValue = name.fromFirstOccurrenceOf("=", false, false);
            name = name.upToFirstOccurrenceOf("=", false, false);
        }

        // Help wins over whatever follows it and skips the checks after the loop, so it works
        // without an input or output file. A mistake before it is still reported.
        if (name == "-h" || name == "--help")
        {
            options.help = true;
            return {options, {}};
        }
        // Handled ahead of the options with values, so it never consumes the next argument, and
        // repeating it does no harm.
        if (name == "--json")
        {
            if (inlineValue)
                return {std::nullopt, "--json takes no value"};
            options.json = true;
            continue;
        }

        // The name is checked before a value is fetched, so a misspelt option is reported as
        // unknown rather than as lacking a value.
        const bool takesValue = name == "--preset" || name == "--kit" || name == "--midi" || name == "--bars"
                                || name == "--rate" || name == "-o" || name == "--output";
        if (!takesValue)
            return {std::nullopt, name.startsWith("-") ? "unknown option " + quoted(name)
                                                       : "unexpected argument " + quoted(name)
                                                             + " (files follow --preset, --kit, --midi or -o)"};
        // Both spellings become one before the check for repeats, so -o a.wav --output b.wav
        // counts as given twice.
        if (name == "--output")
            name = "-o";
        if (seen.contains(name))
            return {std::nullopt, name + " is given twice"};
        seen.add(name);

        juce::String value;
        // A value after '=' takes precedence; otherwise the next argument is consumed by advancing
        // i, even if it starts with a dash.
        if (inlineValue)
            value = *inlineValue;
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return {std::nullopt, name + " needs a value"};
        // Catches "--bars=" as well as an empty argument, so the branches below can count on some
        // text.
        if (value.isEmpty())
            return {std::nullopt, name + " needs a value"};

        // getChildFile leaves an absolute path as it is and resolves a relative one against the
        // working folder.
        if (name == "--preset")
            options.preset = workingFolder.getChildFile(value);
        else if (name == "--midi")
            options.midi = workingFolder.getChildFile(value);
        else if (name == "-o")
            options.output = workingFolder.getChildFile(value);
        else if (name == "--kit")
            kit = value;
        else if (name == "--bars")
        {
            options.bars = wholeNumber(value, minimumBars, maximumBars);
            if (!options.bars)
                return {std::nullopt, "--bars must be a whole number from " + juce::String(minimumBars) + " to "
                                          + juce::String(maximumBars) + ", not " + quoted(value)};
        }
        else if (name == "--rate")
        {
            // Read into a local first, because options.rate is a plain int that keeps its default
            // when --rate is not given.
            const auto rate = wholeNumber(value, minimumRate, maximumRate);
            if (!rate)
                return {std::nullopt, "--rate must be a whole number of Hz from " + juce::String(minimumRate) + " to "
                                          + juce::String(maximumRate) + ", not " + quoted(value)};
            options.rate = *rate;
        }
    }

    // The spelling alone decides between file and name: "mine.KIT" and "./mine" are files, "Hard
    // Techno" is a name. A kit file in the working folder without one of the endings therefore
    // needs "./" in front.
    if (kit)
    {
        if (kit->endsWithIgnoreCase(".kit") || kit->endsWithIgnoreCase(".tavrokit") || kit->containsChar('/'))
            options.kitFile = workingFolder.getChildFile(*kit);
        else
            options.kitName = *kit;
    }

    // A default File() stands for an option that was not given.
    const bool hasPreset = options.preset != juce::File();
    const bool hasMidi = options.midi != juce::File();
    if (hasPreset && (hasMidi || kit))
        return {std::nullopt, "--preset brings its own sound and pattern: give it without --kit and --midi"};
    // Reached without a preset or a MIDI file; the message depends on whether a kit was named,
    // since a kit has a sound but no pattern to play.
    if (!hasPreset && !hasMidi)
        return {std::nullopt, kit ? "--kit needs a pattern: add --midi FILE"
                                  : "nothing to render: give --preset FILE, or --midi FILE (with --kit)"};
    // Checked last, so a missing or contradictory input is reported before a missing output.
    if (options.output == juce::File())
        return {std::nullopt, "no output file: give -o OUT.wav"};
    return {options, {}};
}

juce::String renderHelpText()
{
    juce::StringArray kits;
    // The length is passed along with the pointer, so the name need not end in a null character.
    for (const auto& kit : factoryKits())
        kits.add(juce::String::fromUTF8(kit.name.data(), static_cast<int>(kit.name.size())));
    // @KITS@ in the text is a placeholder, replaced at the end by the kit names joined with
    // commas. The raw string ends at the first closing parenthesis directly followed by a double
    // quote, so the page itself must not contain that pair.
    return juce::String(R"(NAME
    tavro-render - render a Tavro pattern to a seamless WAV loop

SYNOPSIS
    tavro-render --preset FILE [--bars N] [--rate HZ] [--json] -o OUT.wav
    tavro-render [--kit NAME|FILE] --midi FILE [--bars N] [--rate HZ] [--json] -o OUT.wav
    tavro-render --help

DESCRIPTION
    Renders the pattern and sound of a preset, or a kit playing a MIDI file,
    as a loop of whole 4/4 bars at the pattern's tempo, the same way Tavro's
    "Export loop" does: the sound still ringing after the last bar (reverb
    and delay tails, long cymbals) is folded back onto the loop's start, so
    the file repeats without a seam. The file is stereo 32-bit float WAV.

    No display and no audio device are needed; the loop renders as fast as
    the machine allows. While a render that takes longer than a second runs,
    a progress bar is shown on standard error when it is a terminal.

OPTIONS
    --preset FILE
        A Tavro preset document (.tavropreset): sound, mutes and pattern,
        including its tempo.

    --midi FILE
        A standard MIDI file, imported as Tavro's "Import MIDI" does: notes
        on their nearest sixteenth step, loud notes accented, the length
        following the notes, the file's first tempo (120 BPM without one).

    --kit NAME|FILE
        The sound for --midi: a factory kit by name (letter case does not
        matter: @KITS@), a kit file (a value ending in .kit or holding a
        /), or a kit bundle with its samples (.tavrokit, as Tavro exports a
        kit whose instruments play samples). The default is the first
        factory kit.

    A kit or a preset whose instruments play samples needs those files as
    they were when they were chosen: a sample that is gone or has changed
    is bad input. A kit file's relative sample paths start at its folder.

    --bars N
        The loop's length, 1 to 16 bars. The default is the length of the
        pattern's longest lane loop that plays, as Tavro's MIDI export
        counts it.

    --rate HZ
        The sample rate, 8000 to 192000 (default 44100).

    --json
        Print one JSON object on standard output: "frames" (the loop's
        length in sample frames), "rate", "bars", "bpm", "peak" (the largest
        sample magnitude), "renderedSeconds" (audio rendered, the tail
        included), "wallSeconds" (time taken) and "realTimeRatio" (the
        two divided).

    -o FILE, --output FILE
        The WAV file to write. It is replaced only when the render succeeds.

    -h, --help
        Print this page.

    Options may also be written as --option=value.

EXIT STATUS
    0   the loop was written
    1   the render or its encoding as WAV failed
    2   bad input: options, unreadable or damaged files, an output file
        that cannot be written; one line on standard error says what is
        wrong

EXAMPLES
    tavro-render --preset groove.tavropreset -o groove.wav
    tavro-render --kit "Hard Techno" --midi beat.mid --bars 4 --rate 48000 -o beat.wav
    tavro-render --kit mine.kit --midi beat.mid --json -o beat.wav
    tavro-render --kit "For a friend.tavrokit" --midi beat.mid -o beat.wav
)")
        .replace("@KITS@", kits.joinIntoString(", "));
}
} // namespace marrow::render
