#pragma once

#include "engine/SoundEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace marrow
{
// The three recordings the hats and cymbals play, decoded once and shared by
// the processor and its offline copies. Nothing writes them after loading.
struct SampleSet
{
    std::vector<float> hiHat;
    std::vector<float> ride;
    std::vector<float> crash;
};

using SharedSampleSet = std::shared_ptr<const SampleSet>;

// One stored blob: a scrambled gzip stream of a WAV file.
struct StoredSample
{
    const void* data;
    std::size_t size;
};

// Decodes one blob into the frames of the WAV's first channel. Throws
// std::runtime_error("Cannot decode bundled Tavro samples") when the bytes
// are not a readable WAV (a damaged or wrongly keyed blob decodes to nothing,
// which counts as such), and std::runtime_error("Cannot read bundled Tavro
// samples") when the WAV's frames cannot be read: a read error, no frames at
// all, or a header promising more frames than the file holds.
std::vector<float> decodeSampleBlob(StoredSample blob, std::uint64_t key1, std::uint64_t key2);

// Decodes hi-hat, ride and crash, in that order; throws as decodeSampleBlob.
SharedSampleSet loadSampleSet(StoredSample hiHat, StoredSample ride, StoredSample crash, std::uint64_t key1,
                              std::uint64_t key2);

// The recordings embedded in the program. Throws as decodeSampleBlob; a
// missing resource counts as a blob that cannot be decoded.
SharedSampleSet loadEmbeddedSampleSet();

// Points the engine's players at the set: hi-hat in players 0 (open hat)
// and 3 (closed hat), ride in 1, crash in 2. The set must outlive the use.
void installSampleSet(SoundEngine& engine, const SampleSet& samples) noexcept;
} // namespace marrow
