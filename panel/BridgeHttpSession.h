#pragma once

#include "panel/BridgeServerImpl.h"

namespace marrow
{
// One HTTP connection to the loopback server: reads requests, puts each one
// through the gate, answers the page from the resource provider, and hands a
// WebSocket upgrade of the page's bridge over to a BridgeSocketSession.
class BridgeHttpSession : public std::enable_shared_from_this<BridgeHttpSession>
{
public:
    BridgeHttpSession(BridgeServer::Impl& server, tcp::socket socket);
    ~BridgeHttpSession();

    void start();

    // Closes the connection to make room for a newer one.
    void evict();

    // The resource provider's answer to the request this session waits on.
    void answer(std::optional<WebResource> resource);

private:
    void readRequest();
    void handleRequest();
    void refuse(http::status status);
    void markAuthenticated();
    std::chrono::milliseconds timeout() const;

    template <class Response>
    void write(std::shared_ptr<Response> response);

    BridgeServer::Impl& server;
    ConnectionCount count;
    const std::uint64_t id;
    bool authenticated = false;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    bool keepAlive = false;
};
} // namespace marrow
