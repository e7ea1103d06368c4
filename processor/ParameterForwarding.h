#pragma once

#include "engine/SoundEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string_view>
#include <vector>

namespace marrow
{
// Carries the 110 sound parameters from the parameter tree into the sound
// engine. The list is built once, at construction, with each key resolved to
// its engine handle; on the audio thread it compares one float per parameter
// per block and calls the engine, by handle, only for the values that
// changed.
//
// A position is quantised, so the physical value of a default position is
// not always the engine's own initial value (`bd_c_tune` 34 maps to 12.95,
// the engine starts at 13). A parameter set back to its default position
// therefore also gets the engine's exact default physical value back.
class ParameterForwarding
{
public:
    struct Entry
    {
        std::string_view id;             // parameter id, also the engine key
        EngineParameter handle;          // the engine's handle of `id`
        const std::atomic<float>* value; // plain value: position or option index
        float defaultPosition;
        float lastForwarded;
        float defaultPhysical; // the engine's initial value, 0 if it has none
    };

    // Every sound parameter of `tree` (every catalogue parameter but
    // `note_map`) in parameter order, with default physical values read from
    // `engine`, which must be freshly initialised.
    ParameterForwarding(const juce::AudioProcessorValueTreeState& tree, const SoundEngine& engine);

    // Sends every parameter whose value changed since it was last forwarded.
    void forwardChanges(SoundEngine& engine) noexcept;

    // After the engine was re-initialised: sends every parameter that is not
    // at its default position, and takes every current value as forwarded.
    void resendAll(SoundEngine& engine) noexcept;

    const std::vector<Entry>& entries() const noexcept { return list; }

private:
    std::vector<Entry> list;
};
} // namespace marrow
