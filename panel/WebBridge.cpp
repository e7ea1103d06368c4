/*
 * Joins the loopback server's callbacks to the program's resource provider and native functions.
 * Page requests and calls are posted to the message thread, handled there, and answered through
 * the server under the request or connection id they came with. `link` is shared by all posted
 * work, and its pointer is read and cleared on the message thread only, so it needs no lock.
 */
#include "panel/WebBridge.h"

#include "panel/BridgeRequestGate.h"

#include <atomic>

namespace marrow
{
WebBridge::WebBridge(BridgeOptions optionsIn, std::function<bool()> isVisibleIn, BridgeServer::Limits limits)
    : options(std::move(optionsIn)), isVisible(std::move(isVisibleIn)), link(std::make_shared<Link>())
{
    JUCE_ASSERT_MESSAGE_THREAD
    link->bridge = this;

    auto secret = BridgeSecret::generate();
    if (!secret)
        return;

    BridgeServer::Callbacks callbacks;
    // The callback holds the link by shared pointer, so the link outlives the bridge for as long
    // as work is queued. Because construction occupies the message thread, a request arriving
    // during start() is handled only after `server` has been assigned.
    callbacks.pageRequested = [link = link](std::uint64_t requestId, std::string path) {
        juce::MessageManager::callAsync([link, requestId, path = std::move(path)] {
            if (auto* bridge = link->bridge)
                bridge->provideResource(requestId, juce::String(path));
        });
    };
    callbacks.callReceived = [link = link](std::uint64_t connectionId, NativeCall call) {
        juce::MessageManager::callAsync([link, connectionId, call = std::move(call)]() mutable {
            if (auto* bridge = link->bridge)
                bridge->dispatch(connectionId, std::move(call));
        });
    };
    server =
        BridgeServer::start(std::move(*secret), options.isNativeIntegrationEnabled(), std::move(callbacks), limits);
}

WebBridge::~WebBridge()
{
    JUCE_ASSERT_MESSAGE_THREAD
    link->bridge = nullptr;
    server.reset();
}

juce::String WebBridge::getResourceProviderRoot() const
{
    if (server == nullptr)
        return {};
    return "http://127.0.0.1:" + juce::String(server->port()) + "/";
}

juce::String WebBridge::withSecret(const juce::String& url) const
{
    const auto root = getResourceProviderRoot();
    // The root ends in "/", so port 80 does not match an address on port 8080.
    if (root.isEmpty() || !url.startsWith(root))
        return url;

    // The secret must go before the fragment, which a browser does not send: "index.html?a=1#x"
    // gets "&", the parameter and its value between "a=1" and "#x".
    const auto hash = url.indexOfChar('#');
    const auto beforeHash = hash < 0 ? url : url.substring(0, hash);
    const auto fragment = hash < 0 ? juce::String() : url.substring(hash);
    const auto separator = beforeHash.containsChar('?') ? "&" : "?";
    return beforeHash + separator + juce::String(secretParameter.data(), secretParameter.size()) + "="
           + server->secret().text() + fragment;
}

void WebBridge::emitEventIfBrowserIsVisible(const juce::Identifier& eventId, const juce::var& payload)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (server == nullptr || !options.isNativeIntegrationEnabled() || !isVisible())
        return;
    server->broadcast(formatEvent(eventId.toString(), payload));
}

void WebBridge::provideResource(std::uint64_t requestId, const juce::String& path)
{
    const auto& provider = options.getResourceProvider();
    // Without a provider or a resource the request is still answered, with nothing, so that it is
    // not left waiting; only resources found are counted.
    auto resource = provider ? provider(path) : std::nullopt;
    if (resource)
        ++served;
    server->answerPageRequest(requestId, std::move(resource));
}

void WebBridge::dispatch(std::uint64_t connectionId, NativeCall call)
{
    const auto& functions = options.getNativeFunctions();
    const auto found = functions.find(call.name);
    if (found == functions.end())
    {
        // An unknown name gets an error under the call's id, so the page's call does not stay
        // pending.
        server->send(connectionId, formatError(call.id, "No native function of that name"));
        return;
    }
    found->second(call.args, makeCompletion(connectionId, call.id));
}

NativeFunctionCompletion WebBridge::makeCompletion(std::uint64_t connectionId, std::int64_t callId)
{
    // Copies of the completion share this flag, and exchange() lets just one caller through, even
    // when two threads complete at once.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [link = link, connectionId, callId, answered](juce::var result) {
        if (answered->exchange(true))
            return; // a promise settles once
        auto deliver = [link, connectionId, callId, result = std::move(result)] {
            if (auto* bridge = link->bridge)
                bridge->server->send(connectionId, formatResult(callId, result));
        };
        // On the message thread the answer goes out at once; from any other thread it is queued,
        // because `link->bridge` may be read only there.
        if (juce::MessageManager::existsAndIsCurrentThread())
            deliver();
        else
            juce::MessageManager::callAsync(std::move(deliver));
    };
}
} // namespace marrow
