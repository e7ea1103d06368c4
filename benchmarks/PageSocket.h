#pragma once

#include "panel/WebBridge.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <string>

namespace benchtools
{
// A page-like WebSocket on a bridge's loopback port: connected with the
// bridge's secret and origin, as the page is, with Nagle switched off so a
// round trip measures the bridge and not the socket's batching.
class PageSocket
{
public:
    explicit PageSocket(marrow::WebBridge& bridge)
    {
        namespace net = boost::asio;
        namespace beast = boost::beast;
        namespace websocket = beast::websocket;
        const auto host = "127.0.0.1:" + std::to_string(bridge.getPort());
        const auto url = bridge.withSecret(bridge.getResourceProviderRoot()).toStdString();
        const auto secret = url.substr(url.find("token=") + 6);

        net::ip::tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), bridge.getPort());
        beast::get_lowest_layer(socket).connect(endpoint);
        beast::get_lowest_layer(socket).socket().set_option(net::ip::tcp::no_delay(true));
        socket.set_option(websocket::stream_base::decorator(
            [host](websocket::request_type& request) { request.set(beast::http::field::origin, "http://" + host); }));
        socket.handshake(host, "/bridge?token=" + secret);
        socket.text(true);
    }

    ~PageSocket()
    {
        boost::beast::error_code ignored;
        boost::beast::get_lowest_layer(socket).socket().close(ignored);
    }

    PageSocket(const PageSocket&) = delete;
    PageSocket& operator=(const PageSocket&) = delete;

    void send(const std::string& message) { socket.write(boost::asio::buffer(message)); }

    std::string receive()
    {
        buffer.consume(buffer.size());
        socket.read(buffer);
        return boost::beast::buffers_to_string(buffer.data());
    }

    // The next answer to a call, skipping the events in between.
    std::string receiveAnswer()
    {
        for (;;)
            if (auto message = receive(); message.rfind("{\"id\"", 0) == 0)
                return message;
    }

private:
    boost::asio::io_context io;
    boost::beast::websocket::stream<boost::beast::tcp_stream> socket{io};
    boost::beast::flat_buffer buffer;
};
} // namespace benchtools
