/*
 * Checks how stored samples are decoded, loaded as a set and installed in the sound engine. The
 * helpers build a blob the opposite way to the decoder: wavBytes writes a WAV of known content,
 * storedForm compresses it and applies the keystream, and blobOf wraps the bytes for
 * decodeSampleBlob. Damaged variants of such a blob then show which error each kind of damage
 * raises. The last tests use the recordings built into the program and follow them into the
 * engine's players.
 */
#include "processor/SampleSet.h"
#include "common/EmbeddedData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace marrow;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// These keys serve the tests only. A round trip works as long as storedForm and the decode use the
// same pair.
constexpr std::uint64_t key1 = 0x1122334455667788ULL;
constexpr std::uint64_t key2 = 0x0F0E0D0C0B0A0908ULL;

// A channel of known content: a decaying tone, different per channel.
float testFrame(int channel, int frame)
{
    // The amplitude stays below 0.8, so integer formats do not clip. Channel 1 runs at twice the
    // frequency of channel 0, which makes a decoder that picks the wrong channel or mixes the two
    // fail the comparison.
    return static_cast<float>(0.8 * std::exp(-frame / 3000.0) * std::sin(0.03 * frame * (channel + 1)));
}

Bytes wavBytes(int channels, int bits, int frames)
{
    juce::MemoryBlock block;
    {
        // The writer owns its stream, and both must be gone before the block is read: only their
        // destruction completes the header and trims the block to its final size. Hence the inner
        // scope.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            new juce::MemoryOutputStream(block, false), 44100.0, static_cast<unsigned int>(channels), bits, {}, 0));
        // For zero frames the buffer still gets one, but the write below is skipped, so the WAV
        // has a header and no audio.
        juce::AudioBuffer<float> buffer(channels, std::max(frames, 1));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample(c, i, testFrame(c, i));
        if (frames > 0)
            writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    }
    const auto* begin = static_cast<const std::uint8_t*>(block.getData());
    return Bytes(begin, begin + block.getSize());
}

Bytes storedForm(const Bytes& content)
{
    juce::MemoryOutputStream out;
    {
        // The compressor writes its last bytes when it is destroyed, so the scope has to close
        // before the output is copied.
        juce::GZIPCompressorOutputStream zipper(out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zipper.write(content.data(), content.size());
    }
    const auto* begin = static_cast<const std::uint8_t*>(out.getData());
    Bytes stored(begin, begin + out.getDataSize());
    // The keystream goes over the compressed bytes, so a decoder has to undo it before it can
    // unzip.
    applyEmbeddedKeystream(stored, key1, key2);
    return stored;
}

// The result only points into the given bytes, which must outlive its use. A temporary is fine as
// an argument of the decoding call, because it lives until that full expression ends.
StoredSample blobOf(const Bytes& stored)
{
    return {stored.data(), stored.size()};
}

// The message of the error a decode raises, or "" when it succeeds.
std::string decodeError(const Bytes& stored, std::uint64_t firstKey = key1)
{
    try
    {
        decodeSampleBlob(blobOf(stored), firstKey, key2);
    }
    catch (const std::runtime_error& error)
    {
        // Only runtime_error is turned into a message; an exception of another type leaves the
        // helper and fails the test.
        return error.what();
    }
    return {};
}
} // namespace

// The first channel of the stored WAV comes back, whatever its format.
TEST(SampleSet, DecodesTheFirstChannelOfAStoredWav)
{
    struct Case
    {
        int channels;
        int bits;
        float tolerance;
    };
    // The tolerance follows the sample format: one quantisation step for 16 bits, a few steps for
    // 24 bits, and none for 32 bits, which JUCE writes as floating point.
    const Case cases[] = {{1, 16, 1.0f / 32768.0f}, {2, 16, 1.0f / 32768.0f}, {2, 24, 1e-6f}, {1, 32, 0.0f}};
    const int frames = 5000;
    for (const auto& c : cases)
    {
        const auto decoded = decodeSampleBlob(blobOf(storedForm(wavBytes(c.channels, c.bits, frames))), key1, key2);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(frames)) << c.channels << " x " << c.bits;
        for (int i = 0; i < frames; ++i)
            ASSERT_NEAR(decoded[static_cast<size_t>(i)], testFrame(0, i), c.tolerance) << c.bits << " bits, " << i;
    }
}

TEST(SampleSet, RefusesBlobsWithTheirMessages)
{
    // The two messages separate two stages: the first is for data that cannot be unwrapped or is
    // no WAV, the second for a WAV that opens but does not deliver its frames.
    const std::string cannotDecode = "Cannot decode bundled Tavro samples";
    const std::string cannotRead = "Cannot read bundled Tavro samples";

    const auto wav = wavBytes(1, 16, 5000);
    const auto stored = storedForm(wav);
    auto flipped = stored;
    flipped[stored.size() / 2] ^= 0x04;
    const std::string text = "RIFF? not at all, just some text that gzip will happily keep";
    // A header that promises 5000 frames over a file cut after 1000 of them.
    const Bytes truncatedWav(wav.begin(), wav.end() - 8000);

    struct Case
    {
        const char* what;
        Bytes stored;
        std::uint64_t firstKey;
        std::string message;
    };
    // The intact blob comes first and must give no error, which shows that the later failures come
    // from the damage and not from the way the blobs are built.
    const Case cases[] = {
        {"the intact blob", stored, key1, ""},
        {"one bit flipped", flipped, key1, cannotDecode},
        {"wrong key", stored, key1 ^ 1, cannotDecode},
        {"cut short", Bytes(stored.begin(), stored.end() - 500), key1, cannotDecode},
        {"not a WAV inside", storedForm(Bytes(text.begin(), text.end())), key1, cannotDecode},
        {"nothing at all", Bytes{}, key1, cannotDecode},
        {"WAV with fewer frames than its header", storedForm(truncatedWav), key1, cannotRead},
        {"WAV without frames", storedForm(wavBytes(1, 16, 0)), key1, cannotRead},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeError(c.stored, c.firstKey), c.message) << c.what;

    // A null pointer must be refused even when the size claims 100 bytes.
    EXPECT_THROW(decodeSampleBlob({nullptr, 100}, key1, key2), std::runtime_error);
}

// The set is loaded in the order hi-hat, ride, crash; the first damaged blob
// stops the load.
TEST(SampleSet, LoadsThreeBlobsInOrder)
{
    // Three different lengths make a swapped pair visible in the sizes below.
    const auto hiHat = storedForm(wavBytes(1, 16, 100));
    const auto ride = storedForm(wavBytes(1, 16, 200));
    const auto crash = storedForm(wavBytes(1, 16, 300));
    const auto samples = loadSampleSet(blobOf(hiHat), blobOf(ride), blobOf(crash), key1, key2);
    EXPECT_EQ(samples->hiHat.size(), 100u);
    EXPECT_EQ(samples->ride.size(), 200u);
    EXPECT_EQ(samples->crash.size(), 300u);

    EXPECT_THROW(loadSampleSet(blobOf(hiHat), {nullptr, 0}, blobOf(crash), key1, key2), std::runtime_error);
}

// The recordings built into the program: mono frames at the engine's rate,
// long enough for the longest decays at their initial settings.
TEST(SampleSet, EmbeddedRecordingsDecode)
{
    const auto samples = loadEmbeddedSampleSet();
    ASSERT_NE(samples, nullptr);
    struct Case
    {
        const char* name;
        const std::vector<float>& frames;
        // At 44100 frames per second, 0.5 s asks for 22050 frames and 2 s for 88200.
        double minimumSeconds;
    };
    const Case cases[] = {
        {"hi-hat", samples->hiHat, 0.5}, // the open hat decays over 450 ms
        {"ride", samples->ride, 2.0},
        {"crash", samples->crash, 2.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_GE(static_cast<double>(c.frames.size()), c.minimumSeconds * 44100.0) << c.name;
        float peak = 0.0f;
        for (const float frame : c.frames)
        {
            // A NaN would slip through the peak, since std::max keeps the old value when the
            // comparison is false, so finiteness is checked on its own.
            ASSERT_TRUE(std::isfinite(frame)) << c.name;
            peak = std::max(peak, std::fabs(frame));
        }
        EXPECT_GT(peak, 0.5f) << c.name;
        EXPECT_LE(peak, 1.0f) << c.name;

        // Loud at the hit, faded out at the end.
        const size_t tenth = c.frames.size() / 10;
        double first = 0.0, last = 0.0;
        for (size_t i = 0; i < tenth; ++i)
        {
            first += static_cast<double>(c.frames[i]) * c.frames[i];
            last += static_cast<double>(c.frames[c.frames.size() - 1 - i]) * c.frames[c.frames.size() - 1 - i];
        }
        // Both sums cover the same number of frames, so they compare directly; a factor of 100 in
        // energy is 20 dB.
        EXPECT_GT(first, 100.0 * last) << c.name;
    }
}

TEST(SampleSet, InstallsHiHatTwiceAndTheCymbals)
{
    const auto samples = loadEmbeddedSampleSet();
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, 44100.0f);
    installSampleSet(*engine, *samples);
    // The players point straight at the sample data instead of holding a copy, so the set must
    // outlive the engine's use of it. Players 0 and 3 share the hi-hat recording.
    EXPECT_EQ(engine->players[0].data, samples->hiHat.data());
    EXPECT_EQ(engine->players[3].data, samples->hiHat.data());
    EXPECT_EQ(engine->players[1].data, samples->ride.data());
    EXPECT_EQ(engine->players[2].data, samples->crash.data());
    EXPECT_EQ(engine->players[2].length, static_cast<std::int32_t>(samples->crash.size()));

    // A closed hat at its initial 110 ms decay: a loud hit, silent once its
    // 4851 frames of life are over.
    SoundEngine::trigger(*engine, 8, 127, 1.0f);
    std::vector<float> left(44100), right(44100);
    SoundEngine::render(*engine, left.data(), right.data(), nullptr, 0, 44100);
    const auto peakOf = [&left](size_t from, size_t to) {
        float peak = 0.0f;
        for (size_t i = from; i < to; ++i)
            peak = std::max(peak, std::fabs(left[i]));
        return peak;
    };
    // The first 2205 frames are 50 ms, well inside the decay of 0.11 x 44100 = 4851 frames. The
    // silence check starts at 4852, one frame after the end.
    EXPECT_GT(peakOf(0, 2205), 0.1f);
    EXPECT_EQ(peakOf(4852, left.size()), 0.0f);
}
