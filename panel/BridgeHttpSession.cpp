/*
 * Runs one connection as a chain of asynchronous steps: read a request, put it through the gate,
 * then refuse it, hand the stream to a socket session, or wait for the page's resource. Each read
 * and write handler holds a shared pointer to the session, which keeps it alive while the
 * operation is pending. After a successful write the next read starts if the response keeps the
 * connection open; otherwise the sending side is shut down.
 */
#include "panel/BridgeHttpSession.h"

#include "panel/BridgeRequestGate.h"
#include "panel/BridgeSocketSession.h"

namespace marrow
{
namespace
{
std::string_view view(beast::string_view text)
{
    // The view owns nothing: it points into the request and is valid only while the parser holds
    // that request.
    return {text.data(), text.size()};
}

std::vector<std::string_view> fieldValues(const http::request<http::empty_body>& request, http::field field)
{
    std::vector<std::string_view> values;
    // A header field may be repeated, so all its values are collected and the gate sees duplicates
    // too.
    for (auto [at, end] = request.equal_range(field); at != end; ++at)
        values.push_back(view(at->value()));
    return values;
}
} // namespace

BridgeHttpSession::BridgeHttpSession(BridgeServer::Impl& serverIn, tcp::socket socket)
    : server(serverIn), count(serverIn), id(serverIn.nextId()), stream(std::move(socket))
{}

BridgeHttpSession::~BridgeHttpSession()
{
    server.unauthenticated.erase(id);
}

void BridgeHttpSession::start()
{
    // weak_from_this works only once a shared pointer owns the session, so this cannot move into
    // the constructor. The weak entry does not keep the session alive.
    server.unauthenticated[id] = weak_from_this();
    readRequest();
}

void BridgeHttpSession::evict()
{
    beast::error_code ignored;
    // Closing the socket makes a pending read or write finish with an error, and its handler then
    // lets go of the session.
    stream.socket().close(ignored);
}

void BridgeHttpSession::markAuthenticated()
{
    authenticated = true;
    server.unauthenticated.erase(id);
}

// Until a request has shown the secret, reading it and writing the refusal
// get the short time only, so that idle or slow connections of strangers
// are gone quickly.
std::chrono::milliseconds BridgeHttpSession::timeout() const
{
    if (authenticated)
        return server.limits.requestTimeout;
    return server.limits.unauthenticatedTimeout;
}

void BridgeHttpSession::readRequest()
{
    // A parser serves a single message, so each request gets a new one. The buffer is kept,
    // because it may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(std::uint32_t(server.limits.maxHeaderBytes));
    // Requests are expected to have no body; one that announces a body fails the read.
    parser->body_limit(0);
    stream.expires_after(timeout());
    http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec)
        {
            // A closed, timed-out or unreadable connection: drop it.
            self->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
        self->handleRequest();
    });
}

void BridgeHttpSession::handleRequest()
{
    const auto& request = parser->get();
    // Stored in a member because the answer may be written after this method has returned.
    keepAlive = request.keep_alive();

    GateRequest gate;
    gate.method = view(request.method_string());
    gate.target = view(request.target());
    gate.hosts = fieldValues(request, http::field::host);
    gate.origins = fieldValues(request, http::field::origin);
    gate.upgrade = websocket::is_upgrade(request);

    const auto verdict = checkRequest(gate, server.secret, server.port, server.bridgeEnabled);
    // Every verdict but forbidden counts as having shown the secret, so even a notFound refusal is
    // written under the longer time.
    if (verdict != GateVerdict::forbidden)
        markAuthenticated();

    switch (verdict)
    {
    case GateVerdict::forbidden:
        return refuse(http::status::forbidden);
    case GateVerdict::notFound:
        return refuse(http::status::not_found);
    case GateVerdict::methodNotAllowed:
        return refuse(http::status::method_not_allowed);
    case GateVerdict::openBridge:
    {
        // The stream's own timer must be off before the WebSocket layer takes over. After the move
        // this session has no stream left to use, so it starts nothing more.
        stream.expires_never();
        auto socket = std::make_shared<BridgeSocketSession>(server, std::move(stream), server.nextId());
        socket->accept(parser->release());
        return;
    }
    case GateVerdict::provideResource:
    {
        const auto id = server.nextId();
        // Entered before the provider is asked, so an answer given during the callback finds the
        // session. This id is new for each request and differs from the connection's own.
        server.pendingPages[id] = shared_from_this();
        // No read or write is pending during the wait; write() sets a new time limit.
        stream.expires_never();
        // The path is copied into a string because gate.target only views the parser's request.
        server.callbacks.pageRequested(id, std::string(pathOf(gate.target)));
        return;
    }
    }
}

void BridgeHttpSession::answer(std::optional<WebResource> resource)
{
    if (!resource)
        return refuse(http::status::not_found);

    auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
    response->set(http::field::content_type, resource->mimeType.toStdString());
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Referrer-Policy", "no-referrer");
    // On top of the page's own policy: only this server's bridge may be
    // reached, and no other page may frame this one.
    const auto policy = "connect-src ws://127.0.0.1:" + std::to_string(server.port)
                        + "; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
    response->set("Content-Security-Policy", policy);
    response->body().assign(reinterpret_cast<const char*>(resource->data.data()), resource->data.size());
    response->keep_alive(keepAlive);
    // This derives Content-Length from the body, so the body must be set first.
    response->prepare_payload();
    write(std::move(response));
}

void BridgeHttpSession::refuse(http::status status)
{
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, "text/plain");
    response->set(http::field::cache_control, "no-store");
    if (status == http::status::method_not_allowed)
        response->set(http::field::allow, "GET");
    response->body() = std::string(http::obsolete_reason(status)) + "\n";
    // Turning keep-alive off makes the handler in write() shut the connection down after the
    // refusal.
    response->keep_alive(false);
    response->prepare_payload();
    write(std::move(response));
}

template <class Response>
void BridgeHttpSession::write(std::shared_ptr<Response> response)
{
    stream.expires_after(timeout());
    // async_write only refers to the message, so the handler holds the response to keep it alive
    // until the write ends.
    http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
        if (!ec && response->keep_alive())
            return self->readRequest();
        // Only the sending side is closed, so the peer receives what was written and then the end
        // of the stream.
        self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    });
}
} // namespace marrow
