#include "processor/SampleDecoder.h"
#include "support/SoxFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace marrow;

namespace
{
constexpr double leadMs = 100.0; // silence before every tone
constexpr double toneSeconds = 0.5;

// How far a codec may move the tone: an MP3 decodes its encoder's delay and
// its last frame's padding as silence (about 1100 frames of its own rate at
// the start with lame, 50 ms at 22050 Hz), the others keep every frame.
struct Format
{
    const char* extension;
    juce::StringArray options;
    const char* name;
    long onsetSlack;  // frames at 44100 Hz
    long lengthSlack; // frames at 44100 Hz
};

const Format formats[] = {
    {"wav", {"-b", "16"}, "WAV", 2, 2},
    {"wav", {"-b", "24"}, "WAV", 2, 2},
    {"wav", {"-e", "floating-point", "-b", "32"}, "WAV", 2, 2},
    {"aiff", {"-b", "16"}, "AIFF", 2, 2},
    {"flac", {"-b", "16"}, "FLAC", 2, 2},
    {"ogg", {}, "Ogg", 8, 8},
    {"mp3", {}, "MP3", 2400, 4000},
};
} // namespace

// Every supported format, mono and stereo, at rates below, at and above the
// engine's: the sample starts where the tone starts, lasts as long, keeps
// its pitch at 44100 Hz and its level (stereo channels summed to mono).
TEST(SampleDecoder, ReadsEveryFormatAtItsPitchOnsetAndLength)
{
    tavrotest::TempFolder temp;
    const int rates[] = {22050, 44100, 48000, 96000};
    for (const auto& format : formats)
        for (const int rate : rates)
            for (const int channels : {1, 2})
            {
                if (juce::String(format.extension) == "mp3" && rate == 96000)
                    continue; // MPEG audio has no such rate
                const auto file = temp
                                  / (juce::String(rate) + "-" + juce::String(channels) + "-"
                                     + format.options.joinIntoString("") + "." + format.extension);
                ASSERT_TRUE(tavrotest::writeTone(file, rate, channels, 441.0, toneSeconds, leadMs, format.options));
                const auto reading = readSampleFile(file);
                const auto where = file.getFileName();
                ASSERT_TRUE(reading.sample) << where << ": " << reading.message;
                const auto& sample = *reading.sample;
                const auto& frames = *sample.frames;
                EXPECT_EQ(sample.format, format.name) << where;
                EXPECT_EQ(sample.sourceRate, rate) << where;
                EXPECT_EQ(sample.sourceChannels, channels) << where;
                EXPECT_EQ(sample.sha256.length(), 64) << where;

                const long lead = std::lround(leadMs * 44.1);
                const long length = std::lround((leadMs / 1000.0 + toneSeconds) * 44100.0);
                EXPECT_NEAR(static_cast<double>(tavrotest::onsetIn(frames)), lead + format.onsetSlack / 2.0,
                            format.onsetSlack / 2.0 + 3.0)
                    << where;
                EXPECT_NEAR(static_cast<double>(frames.size()), length + format.lengthSlack / 2.0,
                            format.lengthSlack / 2.0 + 2.0)
                    << where;
                const auto start = static_cast<std::size_t>(std::max(0L, tavrotest::onsetIn(frames)) + 441);
                EXPECT_NEAR(tavrotest::frequencyBetween(frames, start, start + 8820), 441.0, 0.3) << where;
                EXPECT_NEAR(tavrotest::levelOf({frames.begin() + static_cast<long>(start),
                                                frames.begin() + static_cast<long>(start + 8820)},
                                               441.0),
                            0.25, 0.02)
                    << where;
            }
}

// A stereo file's two channels are summed: both tones are in the sample, at
// half their level.
TEST(SampleDecoder, SumsStereoToMono)
{
    tavrotest::TempFolder temp;
    const auto file = temp / "two.wav";
    ASSERT_TRUE(tavrotest::runSox({"-n", "-r", "44100", "-b", "16", file.getFullPathName(), "synth", "1", "sine", "441",
                                   "sine", "882", "vol", "0.5"}));
    const auto reading = readSampleFile(file);
    ASSERT_TRUE(reading.sample) << reading.message;
    EXPECT_NEAR(tavrotest::levelOf(*reading.sample->frames, 441.0), 0.125, 0.01);
    EXPECT_NEAR(tavrotest::levelOf(*reading.sample->frames, 882.0), 0.125, 0.01);
}

// Everything else is refused with a message that names the file; a link is
// read through to its file.
TEST(SampleDecoder, RefusesWhatItCannotPlay)
{
    tavrotest::TempFolder temp;
    const auto good = temp / "good.wav";
    ASSERT_TRUE(tavrotest::writeTone(good, 44100, 1, 441.0, 0.2, 0.0, {"-b", "16"}));
    const auto goodBytes = good.loadFileAsString();

    ASSERT_TRUE((temp / "empty.wav").create());
    ASSERT_TRUE((temp / "text.wav").replaceWithText("just some words, not a sound"));
    juce::MemoryBlock header;
    good.loadFileAsData(header);
    (temp / "cut.wav").replaceWithData(header.getData(), 30);
    // A WAV that names a format no decoder has (format tag 0x1234).
    juce::MemoryBlock odd(header);
    static_cast<unsigned char*>(odd.getData())[20] = 0x34;
    static_cast<unsigned char*>(odd.getData())[21] = 0x12;
    (temp / "odd.wav").replaceWithData(odd.getData(), odd.getSize());
    // Two hours of 8 kHz 8-bit mono silence: 57.6 MB, within the size limit.
    ASSERT_TRUE(tavrotest::runSox(
        {"-n", "-r", "8000", "-b", "8", "-c", "1", (temp / "long.wav").getFullPathName(), "trim", "0", "7200"}));
    ASSERT_TRUE(tavrotest::writeTone(temp / "sixty-one.flac", 8000, 1, 100.0, 61.0, 0.0));
    ASSERT_TRUE(tavrotest::writeTone(temp / "six.wav", 44100, 6, 441.0, 0.1, 0.0));
    ASSERT_TRUE(tavrotest::writeTone(temp / "slow.wav", 500, 1, 50.0, 0.5, 0.0));
    {
        juce::FileOutputStream big(temp / "big.wav");
        big.write(header.getData(), 44);
        const std::vector<char> zeros(1 << 20, 0);
        for (int mebibyte = 0; mebibyte < 65; ++mebibyte)
            big.write(zeros.data(), zeros.size());
    }
    ASSERT_EQ(::mkfifo((temp / "pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE((temp / "folder.wav").createDirectory());
    ASSERT_EQ(::symlink(good.getFullPathName().toRawUTF8(), (temp / "link.wav").getFullPathName().toRawUTF8()), 0);

    const struct
    {
        const char* name;
        const char* message; // empty: loads
    } cases[] = {
        {"good.wav", ""},
        {"link.wav", ""},
        {"missing.wav", "Can't find missing.wav"},
        {"empty.wav", "empty.wav is empty"},
        {"text.wav", "text.wav is not a WAV, AIFF, FLAC, Ogg or MP3 file"},
        {"cut.wav", "cut.wav is damaged or not a WAV file Tavro can read"},
        {"odd.wav", "odd.wav is damaged or not a WAV file Tavro can read"},
        {"long.wav", "long.wav is longer than 60 seconds"},
        {"sixty-one.flac", "sixty-one.flac is longer than 60 seconds"},
        {"six.wav", "six.wav has 6 channels: Tavro plays mono and stereo files"},
        {"slow.wav", "slow.wav has a sample rate of 500 Hz: Tavro reads 1000 to 768000 Hz"},
        {"big.wav", "big.wav is larger than 64 MiB"},
        {"pipe.wav", "pipe.wav is not a file"},
        {"folder.wav", "folder.wav is not a file"},
    };
    for (const auto& c : cases)
    {
        const auto reading = readSampleFile(temp / c.name);
        EXPECT_EQ(reading.message, c.message) << c.name;
        EXPECT_EQ(reading.sample.has_value(), juce::String(c.message).isEmpty()) << c.name;
    }
    EXPECT_EQ(readSampleFile(temp / "link.wav").sample->sha256, readSampleFile(good).sample->sha256);
    EXPECT_EQ(good.loadFileAsString(), goodBytes);
}

// Values no sound holds (NaN, infinities, beyond +-16) never reach the
// engine.
TEST(SampleDecoder, TamesValuesNoSoundHolds)
{
    const float values[] = {0.5f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3.0f, -20.0f};
    juce::MemoryOutputStream wav;
    const auto word = [&](std::uint32_t v) { wav.writeInt(static_cast<int>(v)); };
    const auto half = [&](std::uint16_t v) { wav.writeShort(static_cast<short>(v)); };
    wav.write("RIFF", 4);
    word(36 + sizeof(values));
    wav.write("WAVEfmt ", 8);
    word(16);
    half(3); // IEEE float
    half(1);
    word(44100);
    word(44100 * 4);
    half(4);
    half(32);
    wav.write("data", 4);
    word(sizeof(values));
    wav.write(values, sizeof(values));
    const auto reading = decodeSampleBytes(wav.getData(), wav.getDataSize(), "odd values.wav");
    ASSERT_TRUE(reading.sample) << reading.message;
    const std::vector<float> expected{0.5f, 0.0f, 0.0f, 0.0f, 16.0f, -16.0f, 3.0f, -16.0f};
    EXPECT_EQ(*reading.sample->frames, expected);
}

// A file that another program rewrites while Tavro reads it loads as one of
// its versions or is refused with a message: never a crash, never frames
// that are not finite.
TEST(SampleDecoder, AFileRewrittenWhileReadLoadsOrIsRefused)
{
    tavrotest::TempFolder temp;
    const auto first = temp / "first.wav";
    const auto second = temp / "second.wav";
    ASSERT_TRUE(tavrotest::writeTone(first, 48000, 2, 441.0, 2.0, 0.0, {"-b", "16"}));
    ASSERT_TRUE(tavrotest::writeTone(second, 44100, 1, 882.0, 1.0, 0.0, {"-b", "24"}));
    juce::MemoryBlock versions[2];
    first.loadFileAsData(versions[0]);
    second.loadFileAsData(versions[1]);
    const auto busy = temp / "busy.wav";
    ASSERT_TRUE(first.copyFileTo(busy));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; !done.load(); ++round)
        {
            const auto& version = versions[round % 2];
            juce::FileOutputStream out(busy);
            out.setPosition(0);
            out.truncate();
            out.write(version.getData(), version.getSize());
        }
    });
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        const auto reading = readSampleFile(busy);
        if (!reading.sample)
        {
            EXPECT_TRUE(reading.message.contains("busy.wav")) << reading.message;
            continue;
        }
        EXPECT_TRUE(reading.message.isEmpty());
        for (const float value : *reading.sample->frames)
            ASSERT_TRUE(std::isfinite(value));
    }
    done = true;
    writer.join();
    const auto settled = readSampleFile(busy);
    ASSERT_TRUE(settled.sample) << settled.message;
}
