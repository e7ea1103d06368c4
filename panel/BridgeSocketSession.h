#pragma once

#include "panel/BridgeServerImpl.h"

#include <deque>

namespace marrow
{
// One open bridge connection: reads the page's calls, writes answers and
// events in order. Anything malformed, oversized or piling up unsent closes
// this connection and no other.
class BridgeSocketSession : public std::enable_shared_from_this<BridgeSocketSession>
{
public:
    BridgeSocketSession(BridgeServer::Impl& server, beast::tcp_stream stream, std::uint64_t id);

    void accept(http::request<http::empty_body> upgradeRequest);
    void enqueue(std::shared_ptr<const std::string> message);

private:
    void readNext();
    void handleMessage();
    void writeNext();
    void closeAsMalformed();
    void drop();

    BridgeServer::Impl& server;
    ConnectionCount count;
    websocket::stream<beast::tcp_stream> socket;
    const std::uint64_t id;
    http::request<http::empty_body> request;
    beast::flat_buffer buffer;
    std::deque<std::shared_ptr<const std::string>> queue;
    std::size_t queuedBytes = 0;
    bool open = false;
    bool writing = false;
    bool closing = false;
};
} // namespace marrow
