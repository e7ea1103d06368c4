/*
 * Runs the loopback listener on one network thread and carries work from other threads onto it.
 * start binds the port before that thread exists, so a failure comes back at once as null and the
 * port is settled before anyone can read it. Accepted sockets become BridgeHttpSession objects,
 * while the public calls post lambdas to the io_context; the session maps thus stay on one thread
 * and need no lock. The destructor touches them only after joining that thread.
 */
#include "panel/BridgeServer.h"

#include "panel/BridgeHttpSession.h"
#include "panel/BridgeServerImpl.h"
#include "panel/BridgeSocketSession.h"

#include <boost/asio/post.hpp>

#include <pthread.h>

namespace marrow
{
BridgeServer::Impl::Impl(BridgeSecret secretIn, bool bridgeEnabledIn, Callbacks callbacksIn, Limits limitsIn)
    : secret(std::move(secretIn)), bridgeEnabled(bridgeEnabledIn), callbacks(std::move(callbacksIn)), limits(limitsIn)
{
    io.emplace(1);
    // Keeps io->run() from returning when no operation is pending, so that work posted later still
    // finds a running thread.
    work.emplace(net::make_work_guard(*io));
    acceptor.emplace(*io);
}

BridgeServer::Impl::~Impl()
{
    // Makes run() return without executing the handlers still queued; without it the join below
    // would wait forever. After a failed listen() there is no thread, hence the joinable test.
    io->stop();
    if (thread.joinable())
        thread.join();

    // The network thread is gone: tear down in an order in which every
    // socket is closed while its io_context still exists.
    pendingPages.clear();
    sockets.clear();
    work.reset();
    acceptor.reset();
    io.reset();
}

bool BridgeServer::Impl::listen()
{
    const tcp::endpoint loopback(net::ip::make_address_v4("127.0.0.1"), 0);
    beast::error_code ec;
    acceptor->open(loopback.protocol(), ec);
    if (!ec)
        acceptor->bind(loopback, ec);
    if (!ec)
        acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return false;

    // The endpoint asked for port 0, which lets the system choose, so the real number can be read
    // back only after the bind. The request gate compares Host and Origin with it.
    port = acceptor->local_endpoint(ec).port();
    if (ec || port == 0)
        return false;

    acceptNext();
    thread = std::thread([this] { run(); });
    return true;
}

void BridgeServer::Impl::run()
{
    pthread_setname_np(pthread_self(), "Tavro bridge");
    // An exception leaves io->run() without stopping the context, and Asio allows run to be called
    // again then without a restart. Only stop() ends this loop.
    while (!io->stopped())
    {
        try
        {
            io->run();
        }
        catch (const std::exception&)
        {
            // A failed handler loses its own connection only; keep serving the rest.
        }
    }
}

void BridgeServer::Impl::acceptNext()
{
    acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
        // An aborted accept means the acceptor was closed or cancelled, so it is not renewed.
        // After any other error control still reaches acceptNext() below, and one failed
        // connection does not end the listening.
        if (ec == net::error::operation_aborted)
            return;
        if (!ec)
        {
            // Whoever has not shown the secret yet makes way; the page's
            // own connections are never given up for a newcomer.
            if (openConnections >= limits.maxConnections && !evictOldestUnauthenticated())
                socket.close(ec);
            else
            {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<BridgeHttpSession>(*this, std::move(socket))->start();
            }
        }
        acceptNext();
    });
}

bool BridgeServer::Impl::evictOldestUnauthenticated()
{
    while (!unauthenticated.empty())
    {
        // The map holds weak pointers, so an entry can outlast its session. Such entries are
        // discarded and the search moves on to the next oldest.
        const auto oldest = unauthenticated.begin()->second.lock();
        unauthenticated.erase(unauthenticated.begin());
        if (oldest != nullptr)
        {
            oldest->evict();
            return true;
        }
    }
    return false;
}

BridgeServer::BridgeServer(std::unique_ptr<Impl> implIn) : impl(std::move(implIn)) {}

BridgeServer::~BridgeServer() = default;

std::unique_ptr<BridgeServer> BridgeServer::start(BridgeSecret secret, bool bridgeEnabled, Callbacks callbacks,
                                                  Limits limits)
{
    auto impl = std::make_unique<Impl>(std::move(secret), bridgeEnabled, std::move(callbacks), limits);
    if (!impl->listen())
        return nullptr;
    return std::unique_ptr<BridgeServer>(new BridgeServer(std::move(impl)));
}

std::uint16_t BridgeServer::port() const noexcept
{
    return impl->port;
}

const BridgeSecret& BridgeServer::secret() const noexcept
{
    return impl->secret;
}

void BridgeServer::answerPageRequest(std::uint64_t requestId, std::optional<WebResource> resource)
{
    net::post(*impl->io, [server = impl.get(), requestId, resource = std::move(resource)]() mutable {
        const auto found = server->pendingPages.find(requestId);
        if (found == server->pendingPages.end())
            return;
        // Taken out of the map before answering, so a second answer with the same id finds nothing
        // and is dropped.
        auto session = std::move(found->second);
        server->pendingPages.erase(found);
        session->answer(std::move(resource));
    });
}

void BridgeServer::send(std::uint64_t connectionId, std::string message)
{
    auto shared = std::make_shared<const std::string>(std::move(message));
    net::post(*impl->io, [server = impl.get(), connectionId, shared] {
        const auto found = server->sockets.find(connectionId);
        if (found == server->sockets.end())
            return;
        const auto session = found->second; // enqueue may drop it from the map
        session->enqueue(shared);
    });
}

void BridgeServer::broadcast(std::string message)
{
    auto shared = std::make_shared<const std::string>(std::move(message));
    net::post(*impl->io, [server = impl.get(), shared] {
        // enqueue can drop a session, which erases it from sockets and would invalidate an
        // iterator over that map. The separate list avoids this, and its shared pointers keep the
        // sessions alive meanwhile.
        std::vector<std::shared_ptr<BridgeSocketSession>> targets;
        for (const auto& [id, session] : server->sockets)
            targets.push_back(session);
        for (const auto& session : targets)
            session->enqueue(shared);
    });
}
} // namespace marrow
