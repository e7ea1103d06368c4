// The cost of a sound parameter change reaching the engine: by key (the
// engine finds the key's record and controller row by comparing strings) and
// by handle (resolved once, as the processor's audio callback does). Each
// iteration moves every one of the 110 sound parameters once.

#include "catalogue/ParameterCatalogue.h"
#include "engine/SoundEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>
#include <vector>

using namespace marrow;

namespace
{
std::vector<std::string_view> soundKeys()
{
    std::vector<std::string_view> keys;
    for (const auto& info : parameterCatalogue())
        if (info.id != "note_map")
            keys.push_back(info.id);
    return keys;
}

void setCounter(benchmark::State& state, std::size_t changesPerIteration)
{
    state.counters["per_change"] = benchmark::Counter(static_cast<double>(state.iterations() * changesPerIteration),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void parameterChangesByKey(benchmark::State& state)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, 44100.0f);
    const auto keys = soundKeys();
    float position = 0.0f;
    for (auto _ : state)
    {
        position = position >= 127.0f ? 0.0f : position + 1.0f;
        for (const auto key : keys)
            benchmark::DoNotOptimize(SoundEngine::setParameterPosition(*engine, key, position));
    }
    setCounter(state, keys.size());
}
BENCHMARK(parameterChangesByKey);

void parameterChangesByHandle(benchmark::State& state)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, 44100.0f);
    std::vector<EngineParameter> handles;
    for (const auto key : soundKeys())
        handles.push_back(SoundEngine::findParameter(key));
    float position = 0.0f;
    for (auto _ : state)
    {
        position = position >= 127.0f ? 0.0f : position + 1.0f;
        for (const auto handle : handles)
            benchmark::DoNotOptimize(SoundEngine::setParameterPosition(*engine, handle, position));
    }
    setCounter(state, handles.size());
}
BENCHMARK(parameterChangesByHandle);
} // namespace
