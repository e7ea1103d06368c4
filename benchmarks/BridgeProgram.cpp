// Round trips over the page bridge on loopback, as the page sees them:
//   bridgeCallRoundTrip   a native call from the socket to the message thread
//                         and its answer back (the completion runs at once)
//   bridgeEventDelivery   an event from emitEventIfBrowserIsVisible on the
//                         message thread to its arrival at the socket
// Each iteration is one message; "median_us" and "p99_us" are taken over all
// iterations of the run.

#include "benchmarks/MessageThread.h"
#include "panel/WebBridge.h"

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <future>

namespace
{
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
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
        const auto host = "127.0.0.1:" + std::to_string(bridge->getPort());
        const auto url = bridge->withSecret(bridge->getResourceProviderRoot()).toStdString();
        const auto secret = url.substr(url.find("token=") + 6);

        net::ip::tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), bridge->getPort());
        beast::get_lowest_layer(socket).connect(endpoint);
        beast::get_lowest_layer(socket).socket().set_option(net::ip::tcp::no_delay(true));
        socket.set_option(websocket::stream_base::decorator(
            [host](websocket::request_type& request) { request.set(beast::http::field::origin, "http://" + host); }));
        socket.handshake(host, "/bridge?token=" + secret);
        socket.text(true);
    }

    ~Setup()
    {
        beast::error_code ignored;
        beast::get_lowest_layer(socket).socket().close(ignored);
        MessageThread::instance().run([&] {
            bridge.reset();
            return 0;
        });
    }

    std::string receive()
    {
        buffer.consume(buffer.size());
        socket.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }

    std::unique_ptr<marrow::WebBridge> bridge;
    net::io_context io;
    websocket::stream<beast::tcp_stream> socket{io};
    beast::flat_buffer buffer;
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
        setup.socket.write(net::buffer(message));
        const auto reply = setup.receive();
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
        const auto event = setup.receive();
        const auto arrived = Clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(arrived - emitted.get_future().get()).count());
        benchmark::DoNotOptimize(event.data());
    }
    benchtools::reportPercentiles(state, micros);
}
BENCHMARK(bridgeEventDelivery)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
