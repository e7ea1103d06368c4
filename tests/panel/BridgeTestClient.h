#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

// A small blocking client of the loopback bridge for tests and benchmarks,
// built on Boost.Beast like the server. Every operation gives up after a few
// seconds, so a broken server fails a test instead of hanging it.
namespace tavrotest
{
struct HttpReply
{
    int status = 0; // 0: no answer (the connection was closed)
    std::string body;
    std::map<std::string, std::string> headers; // lower-case names
};

// One GET with exactly the given Host and (when given) Origin header.
HttpReply httpGet(std::uint16_t port, const std::string& target, const std::string& host,
                  const std::optional<std::string>& origin = std::nullopt, const std::string& method = "GET");

// Writes raw bytes and returns everything read until the server closes.
std::string rawExchange(std::uint16_t port, const std::string& bytes);

class BridgeSocket
{
public:
    explicit BridgeSocket(std::uint16_t port);
    ~BridgeSocket();

    // The upgrade's HTTP status: 101 when the bridge opened, else the refusal.
    int upgrade(const std::string& target, const std::string& host, const std::optional<std::string>& origin);

    void send(const std::string& text, bool binary = false);

    // The next message, or nothing when the connection closed (or nothing came in time).
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Reads until the server closes the connection; false when it stays open.
    bool closedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    struct State;
    std::unique_ptr<State> state;
};

// A plain TCP connection to the server that sends only what it is told to,
// as a stranger's program would.
class RawConnection
{
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const noexcept { return fd >= 0; }

    // False once the server has closed the connection.
    bool send(const std::string& bytes);

    // Waits for the server to close the connection (anything it sends
    // first is read and dropped); false when it is still open after the
    // timeout.
    bool closedByServer(std::chrono::milliseconds timeout);

private:
    int fd = -1;
    bool closed = false;
};

// {"call": name, "id": id, "args": argsJson}
std::string callMessage(const std::string& name, long long id, const std::string& argsJson = "[]");
} // namespace tavrotest
