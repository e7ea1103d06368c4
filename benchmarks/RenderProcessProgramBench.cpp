#include "benchmarks/DenseGroove.h"
#include "library/PresetDocument.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// tavro-render as a user starts it, the whole process from exec to exit,
// start-up included, pinned to the core the benchmark runs on: a preset of
// the dense groove of `loopRender` (all eleven lanes on every step, mixed
// rates and lengths, accents, swing 0.6, melodic toms, every instrument
// sending to the reverb and the delay) in each factory kit, four bars at
// 132 BPM and 44100 Hz. Counters, each in seconds of loop (what the file
// holds) per second: `wall_x` over the process's wall time (its real-time
// ratio on an idle core), `cpu_x` over its processor time (user and
// system, which a busy machine does not stretch), `render_x` the program's
// own "realTimeRatio" (audio rendered, tail included, per second of
// rendering and encoding, start-up left out).

namespace
{
constexpr int bars = 4;
constexpr double tempo = 132.0;
constexpr double sampleRate = 44100.0;

struct ProcessRun
{
    bool ok = false;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    std::string out;
};

// Runs `arguments` (argv[0] the program) on the calling thread's core and
// waits for it; its standard output is collected.
ProcessRun runPinned(const std::vector<std::string>& arguments)
{
    ProcessRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return run;
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    cpu_set_t core;
    CPU_ZERO(&core);
    CPU_SET(::sched_getcpu(), &core);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::sched_setaffinity(0, sizeof(core), &core);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (pid < 0)
    {
        ::close(pipeEnds[0]);
        return run;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
        run.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The dense groove in a factory kit, as a preset file.
juce::File writeDenseGroove(int kit, const juce::File& folder)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    marrow::OrvikProcessor processor(marrow::loadEmbeddedSampleSet());
    processor.applyKit(processor.factoryKitValues(kit));
    const auto set = [&processor](const std::string& id, float plainValue) {
        if (auto* parameter = processor.parameters().getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    };
    for (const char* prefix : {"bd_c", "sd_c", "lt_c", "mt_c", "ht_c", "rs", "hc", "chh", "ohh", "rc", "cr"})
    {
        set(std::string(prefix) + "_rev", 50.0f);
        set(std::string(prefix) + "_dly", 40.0f);
    }
    processor.editPattern([](marrow::Pattern& p) { benchtools::denseGrooveLanes(p, 0); });
    processor.editSettings([](marrow::SequencerSettings& s) {
        s.swing = 0.6;
        s.bpm = tempo;
    });
    const auto file = folder.getChildFile("dense-" + juce::String(kit) + ".tavropreset");
    file.replaceWithText(marrow::writePresetDocument(processor));
    return file;
}

void RenderProcessDenseGroove(benchmark::State& state)
{
    const int kit = static_cast<int>(state.range(0));
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();
    const auto preset = writeDenseGroove(kit, folder);
    const auto output = folder.getChildFile("dense.wav");
    const std::vector<std::string> command{TAVRO_RENDER_PROGRAM,
                                           "--preset",
                                           preset.getFullPathName().toStdString(),
                                           "--melodic-toms",
                                           "--bars",
                                           std::to_string(bars),
                                           "--json",
                                           "-o",
                                           output.getFullPathName().toStdString()};
    state.SetLabel(std::string(marrow::factoryKitName(kit)));

    double wall = 0.0;
    double cpu = 0.0;
    double loopSeconds = 0.0;
    double renderRatio = 0.0;
    for (auto _ : state)
    {
        const auto run = runPinned(command);
        if (!run.ok)
        {
            state.SkipWithError("tavro-render failed");
            break;
        }
        state.SetIterationTime(run.wallSeconds);
        wall += run.wallSeconds;
        cpu += run.cpuSeconds;
        const auto summary = juce::JSON::parse(juce::String(run.out));
        loopSeconds += static_cast<double>(summary["frames"]) / sampleRate;
        renderRatio = summary["realTimeRatio"];
    }
    folder.deleteRecursively();
    if (wall > 0.0 && cpu > 0.0)
    {
        state.counters["wall_x"] = loopSeconds / wall;
        state.counters["cpu_x"] = loopSeconds / cpu;
        state.counters["render_x"] = renderRatio;
    }
}
} // namespace

BENCHMARK(RenderProcessDenseGroove)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
