/*
 * Drives one WebSocket connection as chains of asynchronous steps on the network thread. After the
 * handshake a read chain parses each message and hands the call to callReceived, while a write
 * chain empties the queue. Each pending handler holds a shared pointer to the session, which keeps
 * it alive after it has left the server's map. closeAsMalformed and drop both set closing, which
 * is never cleared again.
 */
#include "panel/BridgeSocketSession.h"

namespace marrow
{
BridgeSocketSession::BridgeSocketSession(BridgeServer::Impl& serverIn, beast::tcp_stream stream, std::uint64_t idIn)
    : server(serverIn), count(serverIn), socket(std::move(stream)), id(idIn)
{}

void BridgeSocketSession::accept(http::request<http::empty_body> upgradeRequest)
{
    request = std::move(upgradeRequest);
    // Ten seconds bound the opening and closing handshakes; an idle connection has no time limit
    // and is sent no pings.
    socket.set_option(websocket::stream_base::timeout{std::chrono::seconds(10), websocket::stream_base::none(), false});
    socket.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.erase(http::field::server); }));
    socket.read_message_max(server.limits.maxMessageBytes);
    // Listed from now on, so that whatever is sent after the page sees the
    // upgrade succeed is queued for it, even before this side has finished.
    server.sockets[id] = shared_from_this();
    socket.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return self->drop();
        self->open = true;
        self->socket.text(true);
        self->readNext();
        // Sends what was queued during the handshake, when enqueue held it back because open was
        // still false.
        self->writeNext();
    });
}

void BridgeSocketSession::readNext()
{
    socket.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec)
            return self->drop(); // closed, oversized (Beast sends "too big") or broken
        self->handleMessage();
    });
}

void BridgeSocketSession::handleMessage()
{
    if (closing)
        return;
    if (!socket.got_text())
        return closeAsMalformed();

    auto call = parseNativeCall(beast::buffers_to_string(buffer.data()));
    buffer.consume(buffer.size());
    if (!call)
        return closeAsMalformed();

    server.callbacks.callReceived(id, std::move(*call));
    readNext();
}

void BridgeSocketSession::enqueue(std::shared_ptr<const std::string> message)
{
    if (closing)
        return;
    // The message being written still counts. With the default limit of 16777216 bytes and
    // 16777000 queued, a message of 216 bytes fits and one of 217 drops the connection.
    if (queuedBytes + message->size() > server.limits.maxQueuedBytes)
        return drop(); // the page stopped reading
    queuedBytes += message->size();
    queue.push_back(std::move(message));
    if (open && !writing)
        writeNext();
}

void BridgeSocketSession::writeNext()
{
    if (closing || queue.empty())
    {
        writing = false;
        return;
    }
    // Beast allows one write at a time on a stream, so enqueue only appends while this is set, and
    // the handler below starts the next one.
    writing = true;
    // The handler holds the message: closing may clear the queue while the
    // write is still in flight.
    auto message = queue.front();
    socket.async_write(net::buffer(*message), [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
        // If the queue was cleared during the write, queuedBytes is already 0, and subtracting
        // again would wrap the unsigned count.
        if (!self->queue.empty() && self->queue.front() == message)
        {
            self->queuedBytes -= message->size();
            self->queue.pop_front();
        }
        if (ec)
            return self->drop();
        self->writeNext();
    });
}

void BridgeSocketSession::closeAsMalformed()
{
    closing = true;
    server.sockets.erase(id);
    queue.clear();
    queuedBytes = 0;
    socket.async_close(websocket::close_code::policy_error,
                       [self = shared_from_this()](beast::error_code) { self->drop(); });
}

void BridgeSocketSession::drop()
{
    closing = true;
    queue.clear();
    queuedBytes = 0;
    beast::error_code ignored;
    // Pending operations now finish with an error and release their hold on the session. They may
    // call drop again, which changes nothing.
    beast::get_lowest_layer(socket).socket().close(ignored);
    server.sockets.erase(id);
}
} // namespace marrow
