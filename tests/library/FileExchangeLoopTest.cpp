/*
 * Runs the "wav" command end to end: a request starts a render, the finished render opens a save
 * dialog, and the chosen file receives the rendered bytes. A fake renderer takes the place of real
 * audio work, so a test decides when a render ends and what it yields. The renderer runs on a
 * thread of its own while answers and dialogs arrive through the message loop, so the tests pump
 * messages before they look at either. What both threads touch in the fake is atomic, guarded by
 * its mutex, or set before the command runs.
 */
#include "library/ExchangeRig.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace marrow;
using namespace librarytest;

namespace
{
// A loop render that records what it was asked for and, until released,
// waits (polling the cancel flag as a real render does).
struct FakeRender
{
    // Guards requests, which the render thread appends to and the test thread reads.
    std::mutex lock;
    std::vector<FileExchange::LoopRequest> requests;
    // Left false, a render ends only by cancellation; tests that want a result set it before they
    // run the command.
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    // The size is given, so the block holds the nine characters without the terminating zero.
    juce::MemoryBlock result{"RIFF-loop", 9};

    // The returned function captures this, so the FakeRender must stay alive for as long as a
    // render can still run.
    FileExchange::LoopRenderer renderer()
    {
        return [this](const FileExchange::LoopRequest& request, const std::atomic<bool>& cancel) {
            {
                // The inner scope drops the lock before the wait below; otherwise a test could not
                // inspect requests while a render is held.
                std::lock_guard guard(lock);
                requests.push_back(request);
            }
            while (!release.load())
            {
                if (cancel.load())
                {
                    sawCancel.store(true);
                    return juce::MemoryBlock();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return result;
        };
    }
};

// With nullopt the bar count is left out altogether, giving the bare command instead of a zero.
juce::Array<juce::var> wav(std::optional<int> bars)
{
    juce::Array<juce::var> arguments{juce::var("wav")};
    if (bars)
        arguments.add(*bars);
    return arguments;
}
} // namespace

TEST(FileExchangeLoop, RendersThenOffersTheSaveDialog)
{
    ExchangeRig r;
    FakeRender render;
    render.release = true;
    r.exchange->setLoopRenderer(render.renderer());
    r.processor().editSettings([](SequencerSettings& settings) { settings.bpm = 128.0; });
    r.processor().setRateAndBufferSizeDetails(48000.0, 512); // as the host does

    r.run(wav(4));
    EXPECT_TRUE(r.exchange->isBusy());
    // The refusal is answered inside run(), without pumping, while the first command has no answer
    // yet; hence one answer in total.
    r.run(wav(4));
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(r.lastMessage(), "Busy") << "busy while rendering";

    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen(); }));
    EXPECT_TRUE(r.exchange->isBusy()) << "and while the save dialog is open";
    EXPECT_EQ(r.log->last().title, "Export loop");
    EXPECT_EQ(r.log->last().wildcard, "*.wav");
    EXPECT_EQ(r.log->last().initial.getFileName(), "Tavro loop 4 bars 128 BPM.wav");
    {
        std::lock_guard guard(render.lock);
        ASSERT_EQ(render.requests.size(), 1u);
        EXPECT_EQ(render.requests[0].bars, 4);
        EXPECT_EQ(render.requests[0].tempo, 128.0);
        EXPECT_EQ(render.requests[0].sampleRate, 48000.0) << "the processor's rate";
        ASSERT_NE(render.requests[0].copy, nullptr);
        EXPECT_NE(render.requests[0].copy.get(), &r.processor().audioProcessor()) << "a private copy";
    }
    // The chosen name has no extension; the file appears as loop.wav.
    r.log->answer(r.inFolder("loop"));
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.lastMessage(), "Saved");
    juce::MemoryBlock saved;
    ASSERT_TRUE(r.inFolder("loop.wav").loadFileAsData(saved));
    EXPECT_EQ(saved, render.result);
    EXPECT_FALSE(r.exchange->isBusy());
}

TEST(FileExchangeLoop, BarCountsAreClamped)
{
    // Pairs of requested and expected bars: the range is 1 to 16, so 40 becomes 16, -3 becomes 1,
    // and a missing count also becomes 1.
    const std::pair<std::optional<int>, int> cases[] = {{0, 1},   {1, 1},  {2, 2},           {16, 16},
                                                        {40, 16}, {-3, 1}, {std::nullopt, 1}};
    ExchangeRig r;
    FakeRender render;
    render.release = true;
    r.exchange->setLoopRenderer(render.renderer());
    for (const auto& [given, bars] : cases)
    {
        r.run(wav(given));
        ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen(); }));
        EXPECT_EQ(r.log->last().initial.getFileName(),
                  "Tavro loop " + juce::String(bars) + (bars == 1 ? " bar " : " bars ") + "120 BPM.wav");
        // Cancelling ends the command, which frees the exchange; without it the next pass would be
        // answered "Busy".
        r.log->cancel();
        EXPECT_EQ(r.lastMessage(), "");
    }
    std::lock_guard guard(render.lock);
    ASSERT_EQ(render.requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(render.requests[i].bars, cases[i].second);
        EXPECT_EQ(render.requests[i].sampleRate, 44100.0) << "no rate from a host yet";
    }
}

TEST(FileExchangeLoop, AnEmptyRenderIsReported)
{
    ExchangeRig r;
    FakeRender render;
    render.release = true;
    render.result = {};
    r.exchange->setLoopRenderer(render.renderer());
    r.run(wav(2));
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return !r.answers.empty(); }));
    EXPECT_EQ(r.lastMessage(), "Can't render");
    EXPECT_FALSE(r.log->isOpen());
    EXPECT_FALSE(r.exchange->isBusy());
}

TEST(FileExchangeLoop, DestroyingTheExchangeCancelsTheRenderSilently)
{
    ExchangeRig r;
    FakeRender render;
    r.exchange->setLoopRenderer(render.renderer());
    r.run(wav(1));
    // Waits until the renderer has really been entered. Destroying the exchange earlier might stop
    // it before it polls the flag, and sawCancel would stay false.
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] {
        std::lock_guard guard(render.lock);
        return !render.requests.empty();
    }));
    r.exchange.reset(); // joins the render thread after asking it to stop
    EXPECT_TRUE(render.sawCancel.load());
    // The render's result was posted; it must find no exchange to answer.
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(r.answers.empty());
    EXPECT_TRUE(r.log->requests.empty());
}
