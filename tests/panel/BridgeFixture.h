#pragma once

#include "BridgeTestClient.h"
#include "panel/PageProvider.h"
#include "panel/WebBridge.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavrotest
{
// A real bridge on loopback with the real page provider, a visibility flag
// the test controls, and helpers for the addresses a well-behaved page uses.
class BridgeFixture
{
public:
    explicit BridgeFixture(marrow::BridgeOptions options, marrow::BridgeServer::Limits limits = {})
    {
        options = options.withNativeIntegrationEnabled().withResourceProvider(marrow::providePage);
        bridge = std::make_unique<marrow::WebBridge>(
            options, [this] { return visible; }, limits);
    }

    std::uint16_t port() const { return bridge->getPort(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    std::string origin() const { return "http://" + host(); }
    std::string secret() const
    {
        const auto url = bridge->withSecret(bridge->getResourceProviderRoot()).toStdString();
        return url.substr(url.find("token=") + 6);
    }
    std::string bridgeTarget() const { return "/bridge?token=" + secret(); }

    // A bridge connection as the page opens it; fails the test if refused.
    std::unique_ptr<BridgeSocket> openSocket()
    {
        auto socket = std::make_unique<BridgeSocket>(port());
        EXPECT_EQ(socket->upgrade(bridgeTarget(), host(), origin()), 101);
        return socket;
    }

    // Sends a call and returns the next message, running the message thread meanwhile.
    std::optional<std::string> roundTrip(BridgeSocket& socket, const std::string& message)
    {
        return runWhilePumping([&] {
            socket.send(message);
            return socket.receive();
        });
    }

    HttpReply get(const std::string& target)
    {
        return runWhilePumping([&] { return httpGet(port(), target, host()); });
    }

    bool visible = true;
    std::unique_ptr<marrow::WebBridge> bridge;
};
} // namespace tavrotest
