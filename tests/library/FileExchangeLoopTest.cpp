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
    std::mutex lock;
    std::vector<FileExchange::LoopRequest> requests;
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    juce::MemoryBlock result{"RIFF-loop", 9};
    std::vector<std::pair<juce::String, juce::MemoryBlock>> stems;

    FileExchange::LoopRenderer renderer()
    {
        return [this](const FileExchange::LoopRequest& request, const std::atomic<bool>& cancel) {
            {
                std::lock_guard guard(lock);
                requests.push_back(request);
            }
            while (!release.load())
            {
                if (cancel.load())
                {
                    sawCancel.store(true);
                    return FileExchange::LoopFiles{};
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return FileExchange::LoopFiles{result, request.stems ? stems : decltype(stems){}};
        };
    }
};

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
    r.log->answer(r.inFolder("loop"));
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.lastMessage(), "Saved");
    juce::MemoryBlock saved;
    ASSERT_TRUE(r.inFolder("loop.wav").loadFileAsData(saved));
    EXPECT_EQ(saved, render.result);
    EXPECT_FALSE(r.exchange->isBusy());
}

TEST(FileExchangeLoop, LengthsAreReadAndClamped)
{
    // The pattern: lanes of 16, 5 and 3 sixteenths, whose whole cycle is 15
    // bars, and a lane of 32 sixteenths, its longest loop of 2 bars.
    const std::pair<juce::var, int> cases[] = {{0, 1},   {1, 1},        {2, 2},     {16, 16}, {40, 40},
                                               {64, 64}, {65, 64},      {1e12, 64}, {-3, 1},  {2.5, 2},
                                               {{}, 30}, {"cycle", 30}, {"loop", 2}};
    ExchangeRig r;
    FakeRender render;
    render.release = true;
    r.exchange->setLoopRenderer(render.renderer());
    r.processor().editPattern([](Pattern& p) {
        p.steps.fill(0);
        const std::pair<int, int> lanes[] = {{0, 16}, {1, 5}, {8, 3}, {6, 32}};
        for (const auto& [lane, length] : lanes)
        {
            p.steps[static_cast<std::size_t>(lane)] = 1;
            p.length[static_cast<std::size_t>(lane)] = length;
        }
    });
    for (const auto& [given, bars] : cases)
    {
        r.run({juce::var("wav"), given});
        ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen(); })) << given.toString();
        EXPECT_EQ(r.log->last().initial.getFileName(),
                  "Tavro loop " + juce::String(bars) + (bars == 1 ? " bar " : " bars ") + "120 BPM.wav");
        r.log->cancel();
        EXPECT_EQ(r.lastMessage(), "");
    }
    std::lock_guard guard(render.lock);
    ASSERT_EQ(render.requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(render.requests[i].bars, cases[i].second) << cases[i].first.toString();
        EXPECT_EQ(render.requests[i].sampleRate, 44100.0) << "no rate from a host yet";
        EXPECT_FALSE(render.requests[i].stems);
    }
}

// Lengths that cannot be exported are answered at once, without a render.
TEST(FileExchangeLoop, LengthsBeyondAnExportAreRefusedWithTheReason)
{
    ExchangeRig r;
    FakeRender render;
    render.release = true;
    r.exchange->setLoopRenderer(render.renderer());
    r.processor().editPattern([](Pattern& p) {
        p.steps.fill(0);
        p.steps[0] = 1;
        p.length[0] = 13;
        p.steps[1] = 1;
        p.length[1] = 7;
    });
    r.run({juce::var("wav"), juce::var("cycle")});
    EXPECT_EQ(r.lastMessage(),
              "Can't export the whole cycle: its lanes meet again after 91 bars, and an export holds at most 64");
    r.run({juce::var("midiExport"), juce::var("cycle")});
    EXPECT_EQ(r.lastMessage(),
              "Can't export the whole cycle: its lanes meet again after 91 bars, and an export holds at most 64");
    r.run({juce::var("wav"), juce::var("fills")});
    EXPECT_EQ(r.lastMessage(), "Can't export: unknown length 'fills'");

    // Stems of 64 bars at 30 BPM (8.5 minutes) would hold too much.
    r.processor().editSettings([](SequencerSettings& s) { s.bpm = 30.0; });
    r.run({juce::var("wav"), juce::var(64), juce::var(true)});
    EXPECT_EQ(r.lastMessage(),
              "Can't export stems of a loop this long: 512.0 s, and stems are made for loops up to 190 s at 44100 Hz");
    EXPECT_FALSE(r.log->isOpen());
    EXPECT_FALSE(r.exchange->isBusy());
    std::lock_guard guard(render.lock);
    EXPECT_TRUE(render.requests.empty());
}

// With stems, the loop goes where the user chooses and every stem beside
// it, named after it.
TEST(FileExchangeLoop, StemsAreWrittenBesideTheChosenLoop)
{
    ExchangeRig r;
    FakeRender render;
    render.release = true;
    render.stems = {{"bd", juce::MemoryBlock("RIFF-bd", 7)}, {"fx", juce::MemoryBlock("RIFF-fx", 7)}};
    r.exchange->setLoopRenderer(render.renderer());
    r.run({juce::var("wav"), juce::var(2), juce::var(true)});
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen(); }));
    EXPECT_EQ(r.log->last().title, "Export loop and stems");
    EXPECT_EQ(r.log->last().initial.getFileName(), "Tavro loop 2 bars 120 BPM.wav");
    {
        std::lock_guard guard(render.lock);
        ASSERT_EQ(render.requests.size(), 1u);
        EXPECT_TRUE(render.requests[0].stems);
    }
    r.log->answer(r.inFolder("groove"));
    EXPECT_EQ(r.lastMessage(), "Saved the loop and its 2 stems");
    const std::pair<const char*, juce::MemoryBlock> written[] = {{"groove.wav", render.result},
                                                                 {"groove-bd.wav", render.stems[0].second},
                                                                 {"groove-fx.wav", render.stems[1].second}};
    for (const auto& [name, bytes] : written)
    {
        juce::MemoryBlock saved;
        EXPECT_TRUE(r.inFolder(name).loadFileAsData(saved)) << name;
        EXPECT_EQ(saved, bytes) << name;
    }
    EXPECT_FALSE(r.exchange->isBusy());

    // A stem that cannot be written is reported by name.
    r.run({juce::var("wav"), juce::var(2), juce::var(true)});
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen(); }));
    ASSERT_TRUE(r.inFolder("again-fx.wav").createDirectory());
    r.log->answer(r.inFolder("again.wav"));
    EXPECT_EQ(r.lastMessage(), "Can't write the stem again-fx.wav");
}

// "wav" of the song: a copy that plays the song from its first entry, one
// pass long; a song that plays once keeps its tail after its end.
TEST(FileExchangeLoop, TheSongRendersFromItsFirstEntry)
{
    ExchangeRig r;
    FakeRender render;
    render.release = true;
    r.exchange->setLoopRenderer(render.renderer());
    r.run({juce::var("wav"), juce::var("song")});
    EXPECT_EQ(r.lastMessage(), "Can't export the song: its chain is empty");

    r.processor().sequencerStore().editSlot(1, [](Pattern& p) { p.length[0] = 32; }); // two bars a repeat
    for (const bool loop : {true, false})
    {
        r.processor().editSong([loop](Song& song) {
            song.count = 2;
            song.entries[0] = {0, 3};
            song.entries[1] = {1, 2};
            song.loop = loop;
        });
        r.run({juce::var("wav"), juce::var("song"), juce::var(true)});
        ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen(); }));
        EXPECT_EQ(r.log->last().initial.getFileName(), "Tavro song 120 BPM.wav");
        r.log->cancel();
        std::lock_guard guard(render.lock);
        const auto& request = render.requests.back();
        EXPECT_EQ(request.bars, 7);
        EXPECT_EQ(request.appendTail, !loop);
        EXPECT_TRUE(request.stems);
        auto* copy = dynamic_cast<OrvikProcessor*>(request.copy.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->settingsCopy().songMode) << "the copy plays the song";
    }

    // The current pattern renders in pattern mode, even while the song plays.
    r.processor().editSettings([](SequencerSettings& s) { s.songMode = true; });
    r.run({juce::var("wav"), juce::var(1)});
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return r.log->isOpen(); }));
    r.log->cancel();
    std::lock_guard guard(render.lock);
    auto* copy = dynamic_cast<OrvikProcessor*>(render.requests.back().copy.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->settingsCopy().songMode);
    EXPECT_FALSE(render.requests.back().appendTail);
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
