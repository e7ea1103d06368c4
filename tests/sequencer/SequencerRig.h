#pragma once

#include "sequencer/PatternStore.h"
#include "sequencer/Sequencer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace seqtest
{

// One trigger as the engine would see it, stamped with the frame of the
// rendered timeline at which it happened.
struct Hit
{
    std::int64_t frame;
    int slot;
    int velocity;
    float gain;
    int semitones; // set by a retune that directly follows the trigger
    bool locked = false;
    marrow::StepLocks locks = {};
};

// Stands in for the sound engine: records triggers and retunes against the
// running frame count, and fills the outputs with constant levels.
struct RecordingTarget
{
    std::int64_t frame = 0;
    std::vector<Hit> hits;
    std::vector<int> renderSizes;
    int retunes = 0;
    int strayRetunes = 0; // retunes that did not follow a trigger of that slot
    float leftLevel = 0.25f;
    float rightLevel = 0.75f;

    void trigger(int slot, int velocity, float gain) { hits.push_back({frame, slot, velocity, gain, 0}); }
    void trigger(int slot, int velocity, float gain, const marrow::StepLocks& locks)
    {
        hits.push_back({frame, slot, velocity, gain, 0, true, locks});
    }

    void retuneTom(int slot, int semitones)
    {
        ++retunes;
        if (hits.empty() || hits.back().slot != slot || hits.back().frame != frame || hits.back().semitones != 0)
            ++strayRetunes;
        else
            hits.back().semitones = semitones;
    }

    void render(float* left, float* right, int frames)
    {
        std::fill(left, left + frames, leftLevel);
        std::fill(right, right + frames, rightLevel);
        renderSizes.push_back(frames);
        frame += frames;
    }
};

// The sequencer driven the way the audio callback drives it: refresh, block
// bookkeeping, render. Message-side changes go through `store` between blocks.
// `edit` changes the current pattern and the settings in one go.
struct Rig
{
    marrow::PatternStore store;
    marrow::Sequencer sequencer;
    RecordingTarget target;

    double sampleRate = 48000.0;
    bool fillParameterOn = false;
    int fillEveryBars = 0;
    int muteMask = 0;
    bool melodicToms = false;
    bool mono = false;
    bool loopRender = false;
    int blockSize = 512;

    std::vector<float> left;
    std::vector<float> right;
    int hitMask = 0;

    std::int64_t now() const { return target.frame; }

    template <typename Change>
    void edit(Change&& change)
    {
        marrow::Pattern pattern = store.copy();
        marrow::SequencerSettings settings = store.settingsCopy();
        change(pattern, settings);
        store.edit([&](marrow::Pattern& p) { p = pattern; });
        store.editSettings([&](marrow::SequencerSettings& s) { s = settings; });
    }

    // The transport of every block (internal unless a test drives one).
    marrow::TransportInput transport;

    void block(int frames)
    {
        sequencer.refresh(store.mirrors());
        marrow::BlockInputs inputs;
        inputs.sampleRate = sampleRate;
        inputs.transport = transport;
        inputs.fillParameterOn = fillParameterOn;
        inputs.fillEveryBars = fillEveryBars;
        inputs.muteMask = marrow::effectiveMuteMask(muteMask, sequencer.settings().solos);
        inputs.melodicToms = melodicToms;
        inputs.loopRender = loopRender;
        sequencer.beginBlock(inputs);

        left.assign(static_cast<std::size_t>(frames), 0.0f);
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        hitMask |= sequencer.render(target, left.data(), mono ? nullptr : right.data(), frames);
    }

    // Plays blocks of `blockSize` until the timeline reaches `frame` exactly.
    void runUntil(std::int64_t frame)
    {
        while (now() < frame)
            block(static_cast<int>(std::min<std::int64_t>(blockSize, frame - now())));
    }

    void runFor(std::int64_t frames) { runUntil(now() + frames); }

    std::vector<std::int64_t> onsets(int slot) const
    {
        std::vector<std::int64_t> frames;
        for (const auto& hit : target.hits)
            if (hit.slot == slot)
                frames.push_back(hit.frame);
        return frames;
    }

    std::vector<int> velocities(int slot) const
    {
        std::vector<int> values;
        for (const auto& hit : target.hits)
            if (hit.slot == slot)
                values.push_back(hit.velocity);
        return values;
    }

    int playhead(int lane) const { return sequencer.status().playheads[static_cast<std::size_t>(lane)].load(); }
    int fillPosition() const { return sequencer.status().fillPosition.load(); }
    int fillState() const { return sequencer.status().fillState.load(); }
};

inline std::vector<std::int64_t> intervals(const std::vector<std::int64_t>& onsets)
{
    std::vector<std::int64_t> result;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        result.push_back(onsets[i] - onsets[i - 1]);
    return result;
}

// Frames of every sixteenth in [first, last) at 120 bpm and 48000 Hz, straight.
inline std::vector<std::int64_t> sixteenths(int first, int last)
{
    std::vector<std::int64_t> frames;
    for (int s = first; s < last; ++s)
        frames.push_back(std::int64_t{s} * 6000);
    return frames;
}

inline constexpr std::uint64_t allSteps = ~std::uint64_t{0};

} // namespace seqtest
