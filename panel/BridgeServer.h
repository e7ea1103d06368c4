#pragma once

#include "panel/BridgeMessages.h"
#include "panel/BridgeOptions.h"
#include "panel/BridgeSecret.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace marrow
{
struct BridgeServerLimits
{
    std::size_t maxMessageBytes = 1u << 20; // one message from the page
    std::size_t maxQueuedBytes = 16u << 20; // unsent messages to one page
    std::size_t maxHeaderBytes = 8u << 10;  // the header of one HTTP request
    // Open connections. When all are taken, a new connection replaces the
    // oldest one that has not shown the secret yet; only when every one has
    // shown it is the new one refused.
    int maxConnections = 32;
    std::chrono::seconds requestTimeout{15}; // to read or write one HTTP request
    // A connection that has not shown the secret yet must send a whole
    // request that carries it within this time, or it is closed.
    std::chrono::milliseconds unauthenticatedTimeout{2000};
};

// The loopback HTTP + WebSocket server behind a bridged web view. It listens
// on 127.0.0.1 at a port the system picks and runs all networking on a
// thread of its own; it admits only requests that pass the gate
// (BridgeRequestGate.h), and it hands page requests and native calls to its
// owner through the callbacks, on that network thread.
class BridgeServer
{
public:
    using Limits = BridgeServerLimits;

    struct Callbacks
    {
        // An admitted request for a resource: answer it with answerPageRequest.
        std::function<void(std::uint64_t requestId, std::string path)> pageRequested;
        // A well-formed call from an open bridge connection.
        std::function<void(std::uint64_t connectionId, NativeCall call)> callReceived;
    };

    // Nothing when the server cannot listen (no loopback, no free port).
    static std::unique_ptr<BridgeServer> start(BridgeSecret secret, bool bridgeEnabled, Callbacks callbacks,
                                               Limits limits = {});

    // Stops the network thread and closes every connection.
    ~BridgeServer();

    std::uint16_t port() const noexcept;
    const BridgeSecret& secret() const noexcept;

    // These may be called from any thread; the work is done on the network
    // thread. Answers for requests or connections that are gone are dropped.
    void answerPageRequest(std::uint64_t requestId, std::optional<WebResource> resource);
    void send(std::uint64_t connectionId, std::string message);
    void broadcast(std::string message);

    class Impl;

private:
    explicit BridgeServer(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl;
};
} // namespace marrow
