#pragma once

// Internal to the loopback server: shared by BridgeServer.cpp and its two
// session classes. Everything here runs on the network thread unless a
// comment says otherwise.

#include "panel/BridgeServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <map>
#include <thread>

namespace marrow
{
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

class BridgeHttpSession;
class BridgeSocketSession;

class BridgeServer::Impl
{
public:
    Impl(BridgeSecret secretIn, bool bridgeEnabledIn, Callbacks callbacksIn, Limits limitsIn);
    ~Impl(); // message thread: stops and joins the network thread

    bool listen(); // message thread, once: binds, then starts the network thread

    std::uint64_t nextId() noexcept { return ++lastId; }

    const BridgeSecret secret;
    const bool bridgeEnabled;
    const Callbacks callbacks;
    const Limits limits;
    std::uint16_t port = 0;

    // Counted by the sessions themselves, from construction to destruction.
    int openConnections = 0;

    // Connections that have not shown the secret yet, oldest first (ids
    // grow): the ones to give up when every slot is taken.
    std::map<std::uint64_t, std::weak_ptr<BridgeHttpSession>> unauthenticated;

    // Closes the oldest connection that has not shown the secret; false when
    // there is none.
    bool evictOldestUnauthenticated();

    // Page requests waiting for the resource provider, by request id.
    std::map<std::uint64_t, std::shared_ptr<BridgeHttpSession>> pendingPages;
    // Open bridge connections, by connection id.
    std::map<std::uint64_t, std::shared_ptr<BridgeSocketSession>> sockets;

    std::optional<net::io_context> io;

private:
    void acceptNext();
    void run();

    std::uint64_t lastId = 0;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;
};

// Keeps the server's count of open connections for the life of a session.
class ConnectionCount
{
public:
    explicit ConnectionCount(BridgeServer::Impl& serverIn) : server(serverIn) { ++server.openConnections; }
    ~ConnectionCount() { --server.openConnections; }
    ConnectionCount(const ConnectionCount&) = delete;
    ConnectionCount& operator=(const ConnectionCount&) = delete;

private:
    BridgeServer::Impl& server;
};
} // namespace marrow
