#pragma once

#include "engine/SoundEngine.h"

#include <cstring>
#include <memory>

namespace marrow
{

// A heap engine (the record is too large for a test's stack), initialised.
inline std::unique_ptr<SoundEngine> makeEngine(float sampleRate = 44100.0f)
{
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, sampleRate);
    return engine;
}

// A byte copy, to check afterwards that an operation changed nothing.
inline std::unique_ptr<SoundEngine> snapshotOf(const SoundEngine& engine)
{
    auto copy = std::make_unique<SoundEngine>();
    std::memcpy(static_cast<void*>(copy.get()), &engine, sizeof(SoundEngine));
    return copy;
}

inline bool sameBytes(const SoundEngine& a, const SoundEngine& b)
{
    return std::memcmp(&a, &b, sizeof(SoundEngine)) == 0;
}

inline float valueOf(const SoundEngine& engine, const char* key)
{
    float value = -12345.0f;
    SoundEngine::getParameter(engine, key, value);
    return value;
}
} // namespace marrow
