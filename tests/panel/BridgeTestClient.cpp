/*
 * Blocking HTTP, WebSocket and plain TCP helpers for talking to a server on 127.0.0.1. The Beast
 * parts share one pattern: a connect, write or read is started asynchronously and handed to
 * runOne, which runs a private io_context until that single operation ends or times out. httpGet
 * and rawExchange open a fresh connection per call, while BridgeSocket keeps its context, stream
 * and buffer between calls and needs a successful upgrade before it can exchange messages.
 * RawConnection does without Beast and uses a POSIX socket with poll.
 */
#include "BridgeTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrotest
{
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace
{
constexpr auto operationTimeout = std::chrono::seconds(5);

tcp::endpoint loopback(std::uint16_t port)
{
    return {net::ip::make_address_v4("127.0.0.1"), port};
}

// Runs one asynchronous operation to completion or until the timeout; on a
// timeout the stream is closed and the operation drained, so no handler
// outlives this call.
template <class Stream, class Start>
beast::error_code runOne(net::io_context& io, Stream& stream, Start&& start, std::chrono::milliseconds timeout)
{
    beast::error_code result = net::error::timed_out;
    bool finished = false;
    // An io_context that ran out of work stays stopped, so without this the second operation on
    // the same context would return at once and look like a timeout.
    io.restart();
    start([&](beast::error_code ec, auto&&...) {
        result = ec;
        finished = true;
    });
    // Returns as soon as the handler has run and no work is left; the full timeout is spent only
    // when the operation hangs.
    io.run_for(timeout);
    if (!finished)
    {
        beast::get_lowest_layer(stream).close();
        io.restart();
        io.run();
        // Draining ran the handler, which put the cancellation error into result; closedByServer
        // has to see a timeout instead.
        result = net::error::timed_out;
    }
    return result;
}
} // namespace

HttpReply httpGet(std::uint16_t port, const std::string& target, const std::string& host,
                  const std::optional<std::string>& origin, const std::string& method)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    // Set once, so connect, write and read share this one deadline.
    stream.expires_after(operationTimeout);
    HttpReply reply;
    if (runOne(
            io, stream, [&](auto done) { stream.async_connect(loopback(port), done); }, operationTimeout))
        return reply;

    http::request<http::empty_body> request(http::string_to_verb(method), target, 11);
    // An empty host leaves the header out altogether, which allows a request without Host.
    if (!host.empty())
        request.set(http::field::host, host);
    if (origin)
        request.set(http::field::origin, *origin);
    request.set(http::field::connection, "close");
    if (runOne(
            io, stream, [&](auto done) { http::async_write(stream, request, done); }, operationTimeout))
        return reply;

    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    if (runOne(
            io, stream, [&](auto done) { http::async_read(stream, buffer, response, done); }, operationTimeout))
        return reply;

    reply.status = int(response.result_int());
    reply.body = response.body();
    for (const auto& field : response)
    {
        std::string name(field.name_string());
        for (auto& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // A header that occurs twice keeps only its last value.
        reply.headers[name] = std::string(field.value());
    }
    return reply;
}

std::string rawExchange(std::uint16_t port, const std::string& bytes)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    // Covers the whole exchange: if the server keeps the connection open, the read loop ends with
    // an error after about five seconds and returns what came so far.
    stream.expires_after(operationTimeout);
    if (runOne(
            io, stream, [&](auto done) { stream.async_connect(loopback(port), done); }, operationTimeout))
        return {};
    if (runOne(
            io, stream, [&](auto done) { net::async_write(stream, net::buffer(bytes), done); }, operationTimeout))
        return {};

    std::string received;
    for (;;)
    {
        char chunk[4096];
        std::size_t got = 0;
        const auto ec = runOne(
            io, stream,
            [&](auto done) {
                // The handler made by runOne ignores everything after the error code, so the byte
                // count is stored here before done passes the error on.
                stream.async_read_some(net::buffer(chunk), [&, done](beast::error_code e, std::size_t n) {
                    got = n;
                    done(e);
                });
            },
            operationTimeout);
        // Appended before the error check, so bytes that came with an error are kept; at the end
        // of the stream got is 0 and nothing is added.
        received.append(chunk, got);
        if (ec)
            return received;
    }
}

struct BridgeSocket::State
{
    explicit State(std::uint16_t portIn) : port(portIn), socket(io) {}

    std::uint16_t port;
    // Declared before socket, which is built on it and must be destroyed first.
    net::io_context io;
    websocket::stream<beast::tcp_stream> socket;
    beast::flat_buffer buffer;
};

BridgeSocket::BridgeSocket(std::uint16_t port) : state(std::make_unique<State>(port)) {}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
BridgeSocket::~BridgeSocket() = default;

// Makes the TCP connection first, then the WebSocket handshake on it; 0 means that the connection
// itself failed.
int BridgeSocket::upgrade(const std::string& target, const std::string& host, const std::optional<std::string>& origin)
{
    auto& s = *state;
    if (runOne(
            s.io, s.socket, [&](auto done) { beast::get_lowest_layer(s.socket).async_connect(loopback(s.port), done); },
            operationTimeout))
        return 0;
    // Has to be set before the handshake, because the decorator runs while the request is built.
    // origin is captured by copy since the stream holds on to the decorator.
    s.socket.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
        if (origin)
            request.set(http::field::origin, *origin);
    }));
    websocket::response_type response;
    const auto ec = runOne(
        s.io, s.socket, [&](auto done) { s.socket.async_handshake(response, host, target, done); }, operationTimeout);
    if (!ec)
        return 101;
    // A refusal from the server fills response even though the handshake fails, so its status is
    // read from there.
    return int(response.result_int());
}

// The write's error is dropped here; a broken connection shows in the next receive or
// closedByServer.
void BridgeSocket::send(const std::string& text, bool binary)
{
    auto& s = *state;
    s.socket.binary(binary);
    runOne(
        s.io, s.socket, [&](auto done) { s.socket.async_write(net::buffer(text), done); }, operationTimeout);
}

std::optional<std::string> BridgeSocket::receive(std::chrono::milliseconds timeout)
{
    auto& s = *state;
    // async_read appends to the buffer: without this, "de" arriving after "abc" would be returned
    // as "abcde".
    s.buffer.consume(s.buffer.size());
    // On a timeout runOne closes the stream, so no further messages can be exchanged on this
    // socket.
    if (runOne(
            s.io, s.socket, [&](auto done) { s.socket.async_read(s.buffer, done); }, timeout))
        return std::nullopt;
    return beast::buffers_to_string(s.buffer.data());
}

// Messages that still arrive are dropped, and an error other than the timeout counts as the close.
bool BridgeSocket::closedByServer(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        auto& s = *state;
        s.buffer.consume(s.buffer.size());
        const auto ec = runOne(
            s.io, s.socket, [&](auto done) { s.socket.async_read(s.buffer, done); }, timeout);
        if (ec == net::error::timed_out)
            return false;
        if (ec)
            return true;
    }
    return false;
}

// Any failure leaves fd at -1, the value the other methods test for.
RawConnection::RawConnection(std::uint16_t port)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        fd = -1;
    }
}

RawConnection::~RawConnection()
{
    if (fd >= 0)
        ::close(fd);
}

bool RawConnection::send(const std::string& bytes)
{
    if (fd < 0 || closed)
        return false;
    // MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE could
    // end the test process. A partial send counts as a failure too.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawConnection::closedByServer(std::chrono::milliseconds timeout)
{
    // A connection that was never made counts as closed.
    if (fd < 0 || closed)
        return true;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched{fd, POLLIN, 0};
        // After a timeout or an interrupted poll the loop works out the time left again, so the
        // overall deadline holds.
        if (::poll(&watched, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[4096];
        const auto got = ::recv(fd, chunk, sizeof(chunk), 0);
        // 0 is an orderly close and -1 an error such as a reset. Both are remembered in closed, so
        // later calls answer without touching the socket.
        if (got <= 0)
        {
            closed = true;
            return true;
        }
    }
}

// Nothing is escaped: name must need no JSON escaping and argsJson must already be JSON. For
// example "kits", 3 and ["save"] give {"call":"kits","id":3,"args":["save"]}.
std::string callMessage(const std::string& name, long long id, const std::string& argsJson)
{
    return "{\"call\":\"" + name + "\",\"id\":" + std::to_string(id) + ",\"args\":" + argsJson + "}";
}
} // namespace tavrotest
