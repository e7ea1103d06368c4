#include "processor/SampleSet.h"

#include "common/EmbeddedData.h"

#include <TavroData.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <stdexcept>

namespace marrow
{
namespace
{
// The key pair the sample blobs are scrambled with; tools/make_recordings.py
// uses the same two. They only hide the embedded data and are no secret, but
// changing them would break the stored blobs.
constexpr std::uint64_t sampleKey1 = 0x5D1E4F7A93C2B816ULL;
constexpr std::uint64_t sampleKey2 = 0xA7C3E91F4B28D605ULL;

const char* const cannotDecode = "Cannot decode bundled Tavro samples";
const char* const cannotRead = "Cannot read bundled Tavro samples";

// Resource names as the binary-data step derives them from resources/*.bin.
const char* const hiHatResource = "hihat_bin";
const char* const rideResource = "ride_bin";
const char* const crashResource = "crash_bin";

StoredSample embedded(const char* name)
{
    int size = 0;
    const void* data = TavroData::getNamedResource(name, size);
    return {data, data != nullptr && size > 0 ? static_cast<std::size_t>(size) : 0};
}

// Frames a WAV of `bytes` bytes can actually hold for the reader's format. A
// header that promises more would be read as silence, so it is refused.
bool lengthIsBacked(const juce::AudioFormatReader& reader, std::size_t bytes)
{
    const auto frameBytes = static_cast<std::int64_t>(reader.numChannels) * ((reader.bitsPerSample + 7) / 8);
    if (reader.lengthInSamples < 1 || frameBytes < 1)
        return false;
    if (reader.lengthInSamples > std::numeric_limits<int>::max())
        return false;
    return reader.lengthInSamples <= static_cast<std::int64_t>(bytes) / frameBytes;
}
} // namespace

std::vector<float> decodeSampleBlob(StoredSample blob, std::uint64_t key1, std::uint64_t key2)
{
    const auto wav = decodeEmbeddedData(blob.data, blob.size, key1, key2);

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(wav.data(), wav.size(), false), true));
    if (reader == nullptr)
        throw std::runtime_error(cannotDecode);

    if (!lengthIsBacked(*reader, wav.size()))
        throw std::runtime_error(cannotRead);
    const int frames = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> buffer(1, frames);
    if (!reader->read(&buffer, 0, frames, 0, true, false))
        throw std::runtime_error(cannotRead);

    const float* first = buffer.getReadPointer(0);
    return std::vector<float>(first, first + frames);
}

SharedSampleSet loadSampleSet(StoredSample hiHat, StoredSample ride, StoredSample crash, std::uint64_t key1,
                              std::uint64_t key2)
{
    auto samples = std::make_shared<SampleSet>();
    samples->hiHat = decodeSampleBlob(hiHat, key1, key2);
    samples->ride = decodeSampleBlob(ride, key1, key2);
    samples->crash = decodeSampleBlob(crash, key1, key2);
    return samples;
}

SharedSampleSet loadEmbeddedSampleSet()
{
    return loadSampleSet(embedded(hiHatResource), embedded(rideResource), embedded(crashResource), sampleKey1,
                         sampleKey2);
}

void installSampleSet(SoundEngine& engine, const SampleSet& samples) noexcept
{
    const auto install = [&engine](int player, const std::vector<float>& frames) {
        SoundEngine::setSample(engine, player, frames.data(), static_cast<std::int32_t>(frames.size()));
    };
    install(0, samples.hiHat);
    install(1, samples.ride);
    install(2, samples.crash);
    install(3, samples.hiHat);
}
} // namespace marrow
