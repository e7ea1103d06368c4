#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace juce
{
// JUCE's own single-step dispatcher of the Linux message loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tavrotest
{
// Runs the message thread's pending work (the test's main thread is JUCE's
// message thread) until done() holds or the time is up; returns done().
inline bool pumpMessagesUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs blocking work (a network client, say) on another thread while the
// message thread keeps dispatching, and returns the work's result.
template <class Work>
auto runWhilePumping(Work&& work, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    auto result = std::async(std::launch::async, std::forward<Work>(work));
    pumpMessagesUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
    return result.get();
}
} // namespace tavrotest
