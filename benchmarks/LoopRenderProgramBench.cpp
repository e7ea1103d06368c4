// Rendering a loop offline, as fast as one core allows: each factory kit on a
// dense pattern (all eleven lanes on every step, mixed rates and lengths,
// accents, swing, melodic toms), every instrument sending to the reverb and
// the delay, through the sequencer, the engine and the block renderer at
// 44100 Hz in blocks of 1024 frames. "realtime_x" is how many seconds of
// the loop one second of processor time renders: the real-time ratio on one
// core of its own, however busy the machine is with other work.

#include "engine/BlockRenderer.h"
#include "engine/SoundEngine.h"
#include "processor/FactoryKits.h"
#include "processor/SampleSet.h"
#include "sequencer/EngineTarget.h"
#include "sequencer/PatternStore.h"
#include "sequencer/Sequencer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace marrow;

constexpr double sampleRate = 44100.0;
constexpr int blockFrames = 1024;
constexpr double tempo = 132.0;

class LoopRig
{
public:
    explicit LoopRig(int kit) : samples(loadEmbeddedSampleSet())
    {
        SoundEngine::init(*engine, static_cast<float>(sampleRate));
        installSampleSet(*engine, *samples);
        for (const auto& item : factoryKits()[static_cast<std::size_t>(kit)].overrides)
            SoundEngine::setParameterPosition(*engine, item.id, static_cast<float>(item.value));
        for (const char* prefix : {"bd_c", "sd_c", "lt_c", "mt_c", "ht_c", "rs", "hc", "chh", "ohh", "rc", "cr"})
        {
            SoundEngine::setParameterPosition(*engine, std::string(prefix) + "_rev", 50.0f);
            SoundEngine::setParameterPosition(*engine, std::string(prefix) + "_dly", 40.0f);
        }
        SoundEngine::setParameter(*engine, "dly_bpm", static_cast<float>(tempo));
        resetBlockRenderer(*renderer, sampleRate);

        store.edit([](Pattern& p) {
            for (int lane = 0; lane < laneCount; ++lane)
            {
                const auto l = static_cast<std::size_t>(lane);
                p.steps[l] = ~std::uint64_t{0};
                p.accents[l] = 0x1111111111111111ull << (lane % 4);
                p.rate[l] = lane % 6;
                p.length[l] = 12 + lane * 4;
                for (auto& pitch : p.pitch[l])
                    pitch = static_cast<std::int8_t>(lane - 5);
            }
        });
        store.editSettings([this](SequencerSettings& s) {
            s.swing = 0.6;
            s.bpm = tempo;
        });
        store.play();
    }

    void renderBlock()
    {
        sequencer.refresh(store.mirrors());
        BlockInputs inputs;
        inputs.sampleRate = sampleRate;
        inputs.melodicToms = true;
        sequencer.beginBlock(inputs);
        EngineTarget target{*engine, *renderer};
        sequencer.render(target, left.data(), right.data(), blockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }

private:
    SharedSampleSet samples;
    std::unique_ptr<SoundEngine> engine = std::make_unique<SoundEngine>();
    std::unique_ptr<BlockRenderer> renderer = std::make_unique<BlockRenderer>();
    PatternStore store;
    Sequencer sequencer;
    std::vector<float> left = std::vector<float>(blockFrames);
    std::vector<float> right = std::vector<float>(blockFrames);
};

void loopRender(benchmark::State& state, int kit)
{
    LoopRig rig(kit);
    // Two seconds first, so every voice, the reverb and the delay sound.
    for (int block = 0; block < static_cast<int>(2.0 * sampleRate) / blockFrames; ++block)
        rig.renderBlock();
    for (auto _ : state)
        rig.renderBlock();
    const double seconds = static_cast<double>(state.iterations()) * blockFrames / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    for (int kit = 0; kit < factoryKitCount(); ++kit)
    {
        std::string name = "loopRender/" + std::string(factoryKitName(kit));
        for (auto& c : name)
            if (c == ' ')
                c = '_';
        benchmark::RegisterBenchmark(name.c_str(), loopRender, kit);
    }
    return true;
}();
} // namespace
