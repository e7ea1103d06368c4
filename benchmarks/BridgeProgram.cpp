// Round trips over the page bridge on loopback, as the page sees them:
//   bridgeCallRoundTrip   a native call from the socket to the message thread
//                         and its answer back (the completion runs at once)
//   bridgeEventDelivery   an event from emitEventIfBrowserIsVisible on the
//                         message thread to its arrival at the socket
// Each iteration is one message; "median_us" and "p99_us" are taken over all
// iterations of the run.

#include "benchmarks/MessageThread.h"
#include "benchmarks/PageSocket.h"
#include "panel/WebBridge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <future>
#include <optional>

namespace
{
using Clock = std::chrono::steady_clock;
using benchtools::MessageThread;

// A bridge with one native function and a connected page-like socket.
struct Setup
{
    Setup()
    {
        auto options = marrow::BridgeOptions{}.withNativeIntegrationEnabled().withNativeFunction(
            "echo", [](const juce::Array<juce::var>& args, marrow::NativeFunctionCompletion done) { done(args[0]); });
        MessageThread::instance().run([&] {
            bridge = std::make_unique<marrow::WebBridge>(options, [] { return true; });
            return 0;
        });
        socket.emplace(*bridge);
    }

    ~Setup()
    {
        socket.reset();
        MessageThread::instance().run([&] {
            bridge.reset();
            return 0;
        });
    }

    std::unique_ptr<marrow::WebBridge> bridge;
    std::optional<benchtools::PageSocket> socket;
};

void bridgeCallRoundTrip(benchmark::State& state)
{
    Setup setup;
    std::vector<double> micros;
    micros.reserve(std::size_t(state.max_iterations));
    long long id = 0;
    for (auto _ : state)
    {
        ++id;
        const auto message =
            R"({"call":"echo","id":)" + std::to_string(id) + R"(,"args":[)" + std::to_string(id) + "]}";
        const auto start = Clock::now();
        setup.socket->send(message);
        const auto reply = setup.socket->receive();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        benchmark::DoNotOptimize(reply.data());
    }
    benchtools::reportPercentiles(state, micros);
}
BENCHMARK(bridgeCallRoundTrip)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void bridgeEventDelivery(benchmark::State& state)
{
    Setup setup;
    std::vector<double> micros;
    micros.reserve(std::size_t(state.max_iterations));
    auto* bridge = setup.bridge.get();
    for (auto _ : state)
    {
        // The emit time is stamped on the message thread, right before the emit.
        std::promise<Clock::time_point> emitted;
        juce::MessageManager::callAsync([bridge, &emitted] {
            emitted.set_value(Clock::now());
            bridge->emitEventIfBrowserIsVisible("tick", juce::var(1));
        });
        const auto event = setup.socket->receive();
        const auto arrived = Clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(arrived - emitted.get_future().get()).count());
        benchmark::DoNotOptimize(event.data());
    }
    benchtools::reportPercentiles(state, micros);
}
BENCHMARK(bridgeEventDelivery)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
