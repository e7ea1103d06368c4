// tavro-render: renders a preset, or a kit playing a MIDI file, to a seamless
// WAV loop through Tavro's loop export (in several kits at once, with stems
// when asked), without a display or audio device. `tavro-render --help`
// prints the manual page.

#include "RenderJob.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace marrow::render;

namespace
{
// A bar on standard error, only when it is a terminal and the render has
// taken more than a second; redrawn ten times a second at most and wiped
// when the render ends.
class ProgressBar
{
public:
    ProgressBar() : enabled(::isatty(STDERR_FILENO) == 1) {}

    // Called for every progress report, so it must be cheap when nothing is to be drawn: it
    // returns before reading the clock if standard error is no terminal, and before building the
    // string if either time limit holds.
    void update(const marrow::LoopProgress& progress)
    {
        if (!enabled)
            return;
        const auto now = Clock::now();
        // The first test keeps short renders from flashing a bar; the second spaces the redraws,
        // measured from the last one that was really drawn.
        if (now - start < std::chrono::seconds(1) || now - lastDrawn < std::chrono::milliseconds(100))
            return;
        lastDrawn = now;
        constexpr int width = 40;
        // The cap at 1.0 matters because the tail carries renderedFrames past mainFrames: without
        // it, width - filled would go negative and its cast to an unsigned size would ask for an
        // enormous string. A loop of no frames counts as done, which avoids dividing by zero. For
        // example, 30000 of 120000 frames give 0.25, so 10 '#', 30 '-' and 25%.
        const double done = progress.mainFrames > 0
                                ? static_cast<double>(std::min(progress.renderedFrames, progress.mainFrames))
                                      / static_cast<double>(progress.mainFrames)
                                : 1.0;
        const int filled = static_cast<int>(done * width);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');
        // The carriage return goes back to the start of the line and no newline follows, so each
        // drawing overwrites the one before.
        std::fprintf(stderr, "\rtavro-render [%s] %3d%%%s", bar.c_str(), static_cast<int>(done * 100.0),
                     progress.inTail ? " ringing out" : "");
        std::fflush(stderr);
        shown = true;
    }

    void finish()
    {
        // Nothing is written unless a bar was drawn, so a redirected standard error stays free of
        // escape codes. The sequence returns to the line's start and erases to its end.
        if (shown)
            std::fputs("\r\033[K", stderr);
        shown = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    const bool enabled;
    // The one-second wait counts from construction, so the bar has to be created right before the
    // render starts.
    const Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn{};
    bool shown = false;
};

// Needs a result with its rate filled in, since the rendered time is divided by it and the field
// defaults to 0.
juce::var jsonSummary(const RenderResult& result)
{
    // The object is reference counted: the var returned at the end takes hold of it, so it is not
    // deleted here.
    auto* object = new juce::DynamicObject();
    const double renderedSeconds = static_cast<double>(result.renderedFrames) / result.rate;
    object->setProperty("output", result.output.getFullPathName());
    // Keys that do not apply are left out rather than written empty, so a reader has to test
    // whether "kit", "pattern", "song" and "stems" are there.
    if (result.kit.isNotEmpty())
        object->setProperty("kit", result.kit);
    if (result.pattern.isNotEmpty())
        object->setProperty("pattern", result.pattern);
    if (result.song)
        object->setProperty("song", true);
    // std::int64_t and juce::int64 can be different types of the same size, and var converts from
    // the latter, hence the cast.
    object->setProperty("frames", static_cast<juce::int64>(result.frames));
    object->setProperty("rate", result.rate);
    object->setProperty("bars", result.bars);
    object->setProperty("bpm", result.bpm);
    object->setProperty("peak", static_cast<double>(result.peak));
    object->setProperty("renderedSeconds", renderedSeconds);
    object->setProperty("wallSeconds", result.wallSeconds);
    // A ratio above 1 means faster than real time: 20 s rendered in 4 s give 5. A wall time of
    // zero gives 0 instead of a division by zero.
    object->setProperty("realTimeRatio", result.wallSeconds > 0.0 ? renderedSeconds / result.wallSeconds : 0.0);
    if (!result.stems.empty())
    {
        juce::Array<juce::var> stems;
        for (const auto& stem : result.stems)
            stems.add(stem.getFullPathName());
        object->setProperty("stems", stems);
    }
    return juce::var(object);
}

// One object for one loop, an array of them for several.
juce::String jsonSummary(const RenderRun& run)
{
    if (run.results.size() == 1)
        return juce::JSON::toString(jsonSummary(run.results.front()), true);
    juce::Array<juce::var> all;
    for (const auto& result : run.results)
        all.add(jsonSummary(result));
    return juce::JSON::toString(juce::var(all), true);
}

juce::String textSummary(const RenderResult& result)
{
    // This is the length of the loop alone, unlike the JSON's renderedSeconds, which also covers
    // latency and tail.
    const double seconds = static_cast<double>(result.frames) / result.rate;
    // Zero has no finite level in decibels, so it is put into words. A peak of 0.5 reads as -6.0
    // dBFS.
    const auto peak = result.peak > 0.0f ? juce::String(juce::Decibels::gainToDecibels(result.peak), 1) + " dBFS"
                                         : juce::String("silent");
    auto line = "wrote " + result.output.getFullPathName() + ": " + juce::String(result.bars)
                + (result.bars == 1 ? " bar" : " bars") + " at " + juce::String(result.bpm, 2) + " BPM, "
                + juce::String(result.frames) + " frames at " + juce::String(result.rate) + " Hz ("
                + juce::String(seconds, 3) + " s), peak " + peak;
    // Only the first and last stem are named, to keep the summary on one line; front and back need
    // the list not to be empty.
    if (!result.stems.empty())
        line << ", and " << static_cast<int>(result.stems.size()) << " stems beside it ("
             << result.stems.front().getFileName() << " .. " << result.stems.back().getFileName() << ")";
    return line;
}
} // namespace

int main(int argc, char** argv)
{
    // The parameter tree's timers need JUCE's message manager; it opens no
    // display.
    const juce::ScopedJuceInitialiser_GUI juce;

    std::vector<juce::String> arguments;
    // Starts at 1 to skip the program name. The arguments are decoded as UTF-8 so that file names
    // with accents or other scripts survive.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(juce::String::fromUTF8(argv[i]));
    const auto parsed = parseRenderOptions(arguments, juce::File::getCurrentWorkingDirectory());
    if (!parsed.options)
    {
        std::fprintf(stderr, "tavro-render: %s (see tavro-render --help)\n", parsed.error.toRawUTF8());
        return exitBadInput;
    }
    const auto& options = *parsed.options;
    if (options.help)
    {
        std::fputs(renderHelpText().toRawUTF8(), stdout);
        return exitRendered;
    }

    ProgressBar bar;
    // The callback holds the bar by reference, so the bar must outlive the run.
    const auto run = runRenders(options, [&bar](const marrow::LoopProgress& progress) { bar.update(progress); });
    // The bar is wiped before anything is printed, since standard output often shares the terminal
    // and would otherwise continue on the bar's line.
    bar.finish();
    // Results are printed before the status is looked at, so loops finished in a run that failed
    // are still reported. With --json and no results, standard output stays empty rather than
    // carrying an empty array.
    if (options.json && !run.results.empty())
        std::printf("%s\n", jsonSummary(run).toRawUTF8());
    else if (!options.json)
        for (const auto& result : run.results)
            std::printf("%s\n", textSummary(result).toRawUTF8());
    // The error goes to standard error, apart from the summaries, so a script can read standard
    // output and still learn of the failure from the exit status.
    if (run.exitStatus != exitRendered)
    {
        std::fprintf(stderr, "tavro-render: %s\n", run.error.toRawUTF8());
        return run.exitStatus;
    }
    return exitRendered;
}
