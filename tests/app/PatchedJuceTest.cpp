#include "support/MessagePump.h"
#include "support/PrivateScreen.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <thread>

// What Tavro's patches of JUCE's timers and Linux windows must keep working
// (patches/juce_events-timer-thread-wakes.patch,
// patches/juce_gui_basics-linux-vblank-idle.patch).

namespace
{
struct CountingTimer : juce::Timer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

struct CountingComponent : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkgrey);
        ++paints;
    }
    int paints = 0;
};

// Lets the message loop run for a while without waiting for anything.
void idleFor(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    tavrotest::pumpMessagesUntil([&] { return std::chrono::steady_clock::now() > end; }, time * 2);
}
} // namespace

// Timers of different periods, one started from another's callback and one
// of a single shot, are all called back in turn.
TEST(PatchedJuce, EveryTimerIsCalledBackInTurn)
{
    CountingTimer fast, odd, slow, late;
    struct Starter : juce::Timer
    {
        explicit Starter(CountingTimer& toStart) : target(toStart) {}
        void timerCallback() override
        {
            stopTimer();
            target.startTimer(3);
        }
        CountingTimer& target;
    } starter(late);
    bool shot = false;

    fast.startTimer(2);
    odd.startTimer(7);
    slow.startTimer(40);
    starter.startTimer(15);
    juce::Timer::callAfterDelay(25, [&] { shot = true; });

    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] {
        return fast.calls >= 20 && odd.calls >= 10 && slow.calls >= 5 && late.calls >= 10 && shot;
    })) << fast.calls
        << " " << odd.calls << " " << slow.calls << " " << late.calls << " " << shot;
    for (auto* timer : {&fast, &odd, &slow, &late})
        timer->stopTimer();
}

// A window left alone until its refresh timer stopped (nothing to paint, the
// back buffer given up after 3 s) paints again as soon as it is asked to.
TEST(PatchedJuce, AWindowIdleForSecondsPaintsWhenAsked)
{
    ASSERT_TRUE(tavrotest::useScreen());
    CountingComponent window;
    window.setSize(240, 120);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return window.paints > 0; })) << "the window never painted";

    for (int round = 0; round < 2; ++round)
    {
        idleFor(std::chrono::milliseconds(3500));
        const int before = window.paints;
        window.repaint();
        EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return window.paints > before; }))
            << "round " << round << ": no paint after the idle time";
    }
    window.removeFromDesktop();
}
