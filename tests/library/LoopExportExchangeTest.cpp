#include "library/ExchangeRig.h"
#include "support/MessagePump.h"

#include "library/LoopExport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

// The "wav" file command with the real loop export installed, as the program
// runs it: the render on its own thread, the save dialog on the message
// thread, the file on disk.

using namespace marrow;
using namespace librarytest;

namespace
{
juce::Array<juce::var> wav(int bars)
{
    return {juce::var("wav"), juce::var(bars)};
}
} // namespace

TEST(LoopExportExchange, TheLoopIsSavedAsAWavFile)
{
    struct Case
    {
        double liveRate; // the host's rate, 0 before it has one
        double tempo;
        int bars;
        const char* proposed;
        double fileRate;
        juce::int64 frames;
    };
    const Case cases[] = {
        {0.0, 128.0, 4, "Tavro loop 4 bars 128 BPM.wav", 44100.0, 330750},
        {48000.0, 120.0, 1, "Tavro loop 1 bar 120 BPM.wav", 48000.0, 96000},
        {44100.0, 97.5, 3, "Tavro loop 3 bars 97.5 BPM.wav", 44100.0, 325662},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.proposed);
        ExchangeRig r;
        r.exchange->setLoopRenderer(renderLoopWav);
        r.processor().editPattern([&c](Pattern& p) {
            p.steps.fill(0);
            p.steps[0] = 0x1111;
        });
        r.processor().editSettings([&c](SequencerSettings& s) { s.bpm = c.tempo; });
        if (c.liveRate > 0.0)
            r.processor().setRateAndBufferSizeDetails(c.liveRate, 512);

        r.run(wav(c.bars));
        ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen() || !r.answers.empty(); },
                                                 std::chrono::seconds(60)));
        ASSERT_TRUE(r.log->isOpen()) << r.lastMessage();
        EXPECT_EQ(r.log->last().title, "Export loop");
        EXPECT_EQ(r.log->last().initial.getFileName(), c.proposed);
        r.log->answer(r.inFolder("loop"));
        EXPECT_EQ(r.lastMessage(), "Saved");
        EXPECT_FALSE(r.exchange->isBusy());

        juce::WavAudioFormat format;
        const std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(r.inFolder("loop.wav").createInputStream().release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_TRUE(reader->usesFloatingPointData);
        EXPECT_EQ(reader->sampleRate, c.fileRate);
        EXPECT_EQ(reader->lengthInSamples, c.frames);
    }
}

// Closing the editor during a render: the render stops after the block it is
// in, its result is dropped, no dialog opens and the page gets no answer.
TEST(LoopExportExchange, DestroyingTheExchangeStopsTheRender)
{
    ExchangeRig r;
    std::atomic<int> blocks{0};
    std::atomic<int> blocksAfterCancel{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> returned{false};
    r.exchange->setLoopRenderer([&](const FileExchange::LoopRequest& request, const std::atomic<bool>& cancel) {
        const auto audio = renderLoopAudio(*request.copy, request.sampleRate, request.tempo, request.bars, cancel,
                                           [&](const LoopProgress&) {
                                               ++blocks;
                                               if (cancel.load())
                                                   ++blocksAfterCancel;
                                           });
        finished = audio.has_value();
        returned = true;
        return audio ? loopWavBytes(audio->loop, request.sampleRate) : juce::MemoryBlock();
    });
    // Sixteen bars at 30 bpm at 96000 Hz: two minutes of loop.
    r.processor().editSettings([](SequencerSettings& s) { s.bpm = 30.0; });
    r.processor().setRateAndBufferSizeDetails(96000.0, 512);
    r.run(wav(16));
    while (blocks.load() < 20)
        std::this_thread::yield();

    r.exchange.reset();
    EXPECT_TRUE(returned.load()) << "the render thread was joined";
    EXPECT_FALSE(finished.load());
    EXPECT_LE(blocksAfterCancel.load(), 1) << "at most the block in progress completes";
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(r.answers.empty());
    EXPECT_TRUE(r.log->requests.empty());
}
