#pragma once

#include "panel/BridgeOptions.h"
#include "panel/BridgeServer.h"

#include <functional>
#include <memory>

namespace marrow
{
// The message-thread side of the bridge between a page and the program: owns
// the loopback server, runs the page's native calls and the resource provider
// on the message thread, sends completions back to the connection that made
// the call, and sends events while the view is visible. Created, used and
// destroyed on the message thread.
class WebBridge
{
public:
    // isVisible decides whether events are delivered at the moment they are
    // emitted. Server limits are adjustable for tests.
    WebBridge(BridgeOptions options, std::function<bool()> isVisible, BridgeServer::Limits limits = {});
    ~WebBridge();

    // False when no server could be started; the page then cannot load.
    bool isRunning() const noexcept { return server != nullptr; }

    // "http://127.0.0.1:<port>/", or empty when not running.
    juce::String getResourceProviderRoot() const;

    // The URL with the secret added to its query, when it is on this bridge's
    // root; any other URL unchanged. The result must not be logged.
    juce::String withSecret(const juce::String& url) const;

    // Sends {"event": name, "payload": payload} to every open connection of
    // the page, only while isVisible says the view is showing.
    void emitEventIfBrowserIsVisible(const juce::Identifier& eventId, const juce::var& payload);

    std::uint16_t getPort() const noexcept { return server != nullptr ? server->port() : 0; }

    // How many requests the resource provider has answered with a resource.
    int resourcesServed() const noexcept { return served; }

private:
    // Work handed to the message thread holds this link, never the bridge
    // itself; the destructor empties it, so late work is dropped.
    struct Link
    {
        WebBridge* bridge = nullptr;
    };

    void provideResource(std::uint64_t requestId, const juce::String& path);
    void dispatch(std::uint64_t connectionId, NativeCall call);
    NativeFunctionCompletion makeCompletion(std::uint64_t connectionId, std::int64_t callId);

    const BridgeOptions options;
    const std::function<bool()> isVisible;
    std::shared_ptr<Link> link;
    std::unique_ptr<BridgeServer> server;
    int served = 0;
};
} // namespace marrow
