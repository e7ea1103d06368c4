#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace benchtools
{
// JUCE's message thread, run on a thread of its own for the whole process.
class MessageThread
{
public:
    MessageThread()
    {
        std::promise<void> ready;
        thread = std::thread([&ready] {
            juce::initialiseJuce_GUI();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            ready.set_value();
            juce::MessageManager::getInstance()->runDispatchLoop();
            juce::shutdownJuce_GUI();
        });
        ready.get_future().wait();
    }

    ~MessageThread()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
    }

    // Runs work on the message thread and waits for its result.
    template <class Work>
    auto run(Work work)
    {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        juce::MessageManager::callAsync([&task] { task(); });
        return result.get();
    }

    static MessageThread& instance()
    {
        static MessageThread messageThread;
        return messageThread;
    }

private:
    std::thread thread;
};

// "median_us" and "p99_us" of the measured times.
inline void reportPercentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
} // namespace benchtools
