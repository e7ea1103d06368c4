// The page's contract on a real processor, as the page sees it:
//   nativeCall/<function>    one call of the real native-function table over
//                            the real bridge, from the socket to its answer:
//                            "seqBpm" (a pattern edit), "setParam", "getState"
//                            (the whole snapshot), "bankRename" with a
//                            name of a megabyte; median_us and p99_us
//   snapshotBuild/0, /1      the snapshot built and written as JSON; "bytes"
//                            is its size (/1: a full bank of 16 named
//                            patterns and a 64-entry chain)
//   snapshotEveryDetail      the same for a bank of full patterns without and
//                            with every step detail on every step
//   statusTick               one tick of the status push on a playing
//                            processor with its payload written as JSON: the
//                            native side's cost per tick
//   statusEventsWhilePlaying the "tick" events a page receives per second
//                            while the processor plays on a 48000 Hz clock of
//                            its own for two seconds (events_per_s)
//   largeKitFolder/<call>    a call over the bridge with 100,000 user kits in
//                            the kit folder: "save" (the current user kit
//                            written again), "getState" (the whole snapshot)
//                            and "list" (the kit list the page asks for after
//                            another program changed the folder); median_us,
//                            p99_us and answer_bytes

#include "benchmarks/DetailedBank.h"
#include "benchmarks/MessageThread.h"
#include "benchmarks/PageSocket.h"
#include "library/KitFolder.h"
#include "panel/BridgeMessages.h"
#include "panel/HeadlessPanel.h"
#include "panel/StateSnapshot.h"
#include "processor/OrvikProcessor.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using benchtools::MessageThread;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// Dialogs that are cancelled at once; no benchmark opens one.
struct CancelledDialogs : marrow::FileDialogs
{
    void chooseFileToSave(const juce::String&, const juce::File&, const juce::String&, Chosen chosen) override
    {
        chosen({});
    }
    void chooseFileToOpen(const juce::String&, const juce::File&, const juce::String&, Chosen chosen) override
    {
        chosen({});
    }
    void close() override {}
};

// A processor whose audio callback runs on a thread at the device's pace.
struct PlayingProcessor
{
    PlayingProcessor()
    {
        processor.setPlayConfigDetails(0, 2, sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
        processor.editPattern([](marrow::Pattern& pattern) {
            for (auto& steps : pattern.steps)
                steps = 0x5555555555555555ull;
        });
    }

    ~PlayingProcessor() { stopClock(); }

    void startClock()
    {
        running = true;
        clock = std::thread([this] {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            auto due = Clock::now();
            while (running)
            {
                processor.processBlock(buffer, midi);
                due += std::chrono::microseconds(10000);
                std::this_thread::sleep_until(due);
            }
        });
    }

    void stopClock()
    {
        running = false;
        if (clock.joinable())
            clock.join();
    }

    // One block, so the audio side publishes that it plays.
    void renderOnce()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }

    marrow::OrvikProcessor processor{marrow::loadEmbeddedSampleSet()};
    std::atomic<bool> running{false};
    std::thread clock;
};

// The headless panel on the message thread and a page-like socket on it.
struct PageSetup
{
    explicit PageSetup(marrow::OrvikProcessor& processor)
    {
        MessageThread::instance().run([&] {
            panel =
                std::make_unique<marrow::HeadlessPanel>(processor, [] { return std::make_unique<CancelledDialogs>(); });
            return 0;
        });
        socket.emplace(panel->webBridge());
    }

    ~PageSetup()
    {
        socket.reset();
        MessageThread::instance().run([&] {
            panel.reset();
            return 0;
        });
    }

    std::unique_ptr<marrow::HeadlessPanel> panel;
    std::optional<benchtools::PageSocket> socket;
};

void nativeCall(benchmark::State& state, const std::string& name, const std::string& args)
{
    PlayingProcessor playing;
    PageSetup page(playing.processor);
    std::vector<double> micros;
    micros.reserve(std::size_t(state.max_iterations));
    long long id = 0;
    std::size_t answerBytes = 0;
    for (auto _ : state)
    {
        const auto message = R"({"call":")" + name + R"(","id":)" + std::to_string(++id) + R"(,"args":)" + args + "}";
        const auto start = Clock::now();
        page.socket->send(message);
        const auto answer = page.socket->receiveAnswer();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        answerBytes = answer.size();
    }
    benchtools::reportPercentiles(state, micros);
    state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}
BENCHMARK_CAPTURE(nativeCall, seqBpm, "seqBpm", "[128.5]")
    ->Iterations(3000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nativeCall, setParam, "setParam", R"(["bd_c_tune", 0.25])")
    ->Iterations(3000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nativeCall, getState, "getState", "[]")
    ->Iterations(500)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(nativeCall, bankRename, "bankRename", "[1,\"" + std::string(1000000, 'x') + "\"]")
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A kit folder holding `kitCount` kit files (empty ones: listing reads no
// file), made once in the temporary folder and removed at exit.
const juce::File& largeKitFolder()
{
    static constexpr int kitCount = 100000;
    static const struct Folder
    {
        Folder()
        {
            folder.createDirectory();
            for (int index = 0; index < kitCount; ++index)
                folder.getChildFile("Kit " + juce::String(index).paddedLeft('0', 6) + ".kit").create();
        }
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder{juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getNonexistentChildFile("tavro-bench-kits", {}, false)};
    } made;
    return made.folder;
}

// One kind of call, timed as nativeCall times it, with the large kit folder
// and a current user kit saved in it. "list" touches the folder (as another
// program writing a kit would) before each "kits" call that lists it.
void largeKitFolderCall(benchmark::State& state, const std::string& name, const std::string& args)
{
    PlayingProcessor playing;
    marrow::useKitFolder(playing.processor, largeKitFolder());
    PageSetup page(playing.processor);
    long long id = 0;
    const auto call = [&](const std::string& function, const std::string& arguments) {
        page.socket->send(R"({"call":")" + function + R"(","id":)" + std::to_string(++id) + R"(,"args":)" + arguments
                          + "}");
        return page.socket->receiveAnswer();
    };
    call("kits", R"(["saveAs", "Bench kit"])");
    // A folder changed within the last two seconds is listed again at every
    // call (its timestamps cannot yet tell a later change apart); the folder
    // of a musician has been still for longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    const bool touch = name == "list";
    const auto function = touch ? std::string("kits") : name;
    const auto touched = largeKitFolder().getChildFile("Touched.kit");
    std::vector<double> micros;
    std::size_t answerBytes = 0;
    for (auto _ : state)
    {
        if (touch)
        {
            state.PauseTiming();
            if (touched.existsAsFile())
                touched.deleteFile();
            else
                touched.create();
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        const auto answer = call(function, args);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        answerBytes = answer.size();
    }
    touched.deleteFile();
    largeKitFolder().getChildFile("Bench kit.kit").deleteFile();
    benchtools::reportPercentiles(state, micros);
    state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}
BENCHMARK_CAPTURE(largeKitFolderCall, save, "kits", R"(["save"])")
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(largeKitFolderCall, getState, "getState", "[]")
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(largeKitFolderCall, list, "list", "[]")->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// A side for building snapshots without a bridge.
struct QuietSide : marrow::PanelSide
{
    double zoom() const override { return 1.0; }
    juce::var pageSettings() const override { return settings; }
    void refreshPageSettings() override {}
    void applyScale(float) override {}
    void reloadPage() override {}
    bool dragFileOut(const juce::File&) override { return false; }
    marrow::FileExchange& fileExchange() override { return *exchange; }
    marrow::KitLibrary& kitLibrary() override { return *kits; }
    marrow::SampleLibrary& sampleLibrary() override { return *samples; }
    const marrow::PanelServices& services() const override { return program; }

    juce::var settings{new juce::DynamicObject()};
    marrow::PanelServices program;
    marrow::FileExchange* exchange = nullptr;
    marrow::KitLibrary* kits = nullptr;
    marrow::SampleLibrary* samples = nullptr;
};

// Arg 0: the bank as a new processor has it (one slot used); arg 1: all
// sixteen slots named and full, and a chain of 64 entries.
void snapshotBuild(benchmark::State& state)
{
    PlayingProcessor playing;
    if (state.range(0) == 1)
    {
        auto& store = playing.processor.sequencerStore();
        for (int slot = 0; slot < marrow::bankSize; ++slot)
            store.putSlot(slot, store.slotCopy(0), "Pattern name of 32 characters ..");
        playing.processor.editSong([](marrow::Song& song) {
            song.count = marrow::maxSongEntries;
            for (auto& entry : song.entries)
                entry = {15, 99};
        });
    }
    QuietSide side;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const auto json = marrow::toJson(marrow::makeSnapshot(playing.processor, side));
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(snapshotBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The snapshot of a bank of full patterns without (Arg 0) and with (Arg 1)
// every step detail on every step (benchmarks/DetailedBank.h).
void snapshotEveryDetail(benchmark::State& state)
{
    auto processor = benchtools::fullBank(state.range(0) != 0);
    QuietSide side;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const auto json = marrow::toJson(marrow::makeSnapshot(*processor, side));
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(snapshotEveryDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void statusTick(benchmark::State& state)
{
    PlayingProcessor playing;
    playing.processor.play();
    playing.renderOnce();
    QuietSide side;
    marrow::StatusPush push(playing.processor, side);
    std::uint32_t now = 0;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        now += 16;
        const auto payload = push.tick(now);
        const auto json = payload ? marrow::formatEvent("tick", *payload) : std::string();
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(statusTick)->Unit(benchmark::kMicrosecond);

void statusEventsWhilePlaying(benchmark::State& state)
{
    for (auto _ : state)
    {
        PlayingProcessor playing;
        playing.processor.play();
        playing.startClock();
        PageSetup page(playing.processor);
        int events = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(2))
            if (page.socket->receive().rfind(R"({"event": "tick")", 0) == 0)
                ++events;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["events_per_s"] = events / seconds;
    }
}
BENCHMARK(statusEventsWhilePlaying)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
