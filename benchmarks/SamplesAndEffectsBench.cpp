// Engine cost per frame with the sample players, the effects and the master
// section working, rendered in stereo blocks of 512 frames at 44100 Hz.
// "per_frame" is the time per engine frame; "realtime_x" is how many seconds
// of audio one second of one core renders (44100 frames a second).
//
// The players play 2.6 s of seeded noise: the cost of a player does not
// depend on what its sample holds, and the engine library has no access to
// the embedded recordings.

#include "engine/SoundEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace marrow;

namespace
{
constexpr int blockFrames = 512;
// Hits are repeated well within the longest decay, so voices never run out.
constexpr int blocksBetweenHits = 64;

void setCounters(benchmark::State& state)
{
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsRate);
}

std::vector<float> noiseSample()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-0.8f, 0.8f);
    std::vector<float> frames(114660);
    for (auto& frame : frames)
        frame = uniform(random);
    return frames;
}

struct Scene
{
    bool players = false; // the four sample players, decays at their longest
    bool drums = false;   // slots 0..6
    bool effects = false; // every sounding slot sends to reverb and delay, ping-pong on
    bool master = false;  // compressor at 1, master distortion "Diode"
};

class SceneRig
{
public:
    explicit SceneRig(const Scene& s) : scene(s), engine(std::make_unique<SoundEngine>()), sample(noiseSample())
    {
        SoundEngine::init(*engine, 44100.0f);
        for (int player = 0; player < samplePlayerCount; ++player)
            SoundEngine::setSample(*engine, player, sample.data(), static_cast<int32_t>(sample.size()));
        for (const char* key : {"ohh_decay", "chh_decay", "rc_decay", "cr_decay"})
            SoundEngine::setParameterPosition(*engine, key, 127.0f);
        SoundEngine::setParameter(*engine, "hat_choke", 0.0f); // both hats ring
        if (scene.effects)
        {
            for (const char* key :
                 {"bd_c_rev", "sd_c_rev", "lt_c_rev", "mt_c_rev", "ht_c_rev", "rs_rev",   "hc_rev",   "ohh_rev",
                  "chh_rev",  "rc_rev",   "cr_rev",   "bd_c_dly", "sd_c_dly", "lt_c_dly", "mt_c_dly", "ht_c_dly",
                  "rs_dly",   "hc_dly",   "ohh_dly",  "chh_dly",  "rc_dly",   "cr_dly"})
                SoundEngine::setParameter(*engine, key, 0.5f);
            SoundEngine::setParameter(*engine, "dly_pp", 1.0f);
            SoundEngine::setParameter(*engine, "dly_fdbk", 0.6f);
            SoundEngine::setParameter(*engine, "rev_decay", 0.8f);
        }
        if (scene.master)
        {
            SoundEngine::setParameter(*engine, "master_comp", 1.0f);
            SoundEngine::setParameter(*engine, "master_dist", 1.0f);
        }
        // With no players or drums the effects still need something to chew on.
        if (scene.effects && !scene.players && !scene.drums)
            effectsSource = 9; // the ride alone
        hit();
        // Fill the reverb and delay lines before measuring.
        for (int block = 0; block < 200; ++block)
            renderBlock();
    }

    void renderBlock()
    {
        if (++blocks % blocksBetweenHits == 0)
            hit();
        SoundEngine::render(*engine, left.data(), right.data(), nullptr, 0, blockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }

private:
    void hit()
    {
        if (scene.drums)
            for (int slot = 0; slot < 7; ++slot)
                SoundEngine::trigger(*engine, slot, 127, 1.0f);
        if (scene.players)
            for (int slot = 7; slot < 11; ++slot)
                SoundEngine::trigger(*engine, slot, 127, 1.0f);
        if (effectsSource >= 0)
            SoundEngine::trigger(*engine, effectsSource, 127, 1.0f);
    }

    Scene scene;
    std::unique_ptr<SoundEngine> engine;
    std::vector<float> sample;
    std::vector<float> left = std::vector<float>(blockFrames);
    std::vector<float> right = std::vector<float>(blockFrames);
    int blocks = 0;
    int effectsSource = -1;
};

void runScene(benchmark::State& state, const Scene& scene)
{
    SceneRig rig(scene);
    for (auto _ : state)
        rig.renderBlock();
    setCounters(state);
}

void fourPlayersSounding(benchmark::State& state)
{
    runScene(state, {.players = true});
}
BENCHMARK(fourPlayersSounding);

// One ride feeding both effects; the effects' lines stay full.
void reverbAndDelayBusy(benchmark::State& state)
{
    runScene(state, {.effects = true});
}
BENCHMARK(reverbAndDelayBusy);

// No voice sounding: the cost of the compressor and the distortion stage on
// top of an idle engine.
void compressorAndMasterDistortion(benchmark::State& state)
{
    runScene(state, {.master = true});
}
BENCHMARK(compressorAndMasterDistortion);

// All eleven voices, both effects, compressor and master distortion.
void everythingAtOnce(benchmark::State& state)
{
    runScene(state, {.players = true, .drums = true, .effects = true, .master = true});
}
BENCHMARK(everythingAtOnce);
} // namespace
