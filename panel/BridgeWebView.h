#pragma once

#include "panel/WebBridge.h"

namespace marrow
{
// JUCE's web view with Tavro's bridge: the page is served by the view's own
// loopback server from the options' resource provider, calls the options'
// native functions and receives events while the view is showing.
// pageAboutToLoad and the other web view callbacks stay free for subclasses.
class BridgeWebView : public juce::WebBrowserComponent
{
public:
    explicit BridgeWebView(const BridgeOptions& options);
    ~BridgeWebView() override;

    // Where the resource provider's paths start: "http://127.0.0.1:<port>/".
    // Empty when the bridge could not start.
    juce::String getResourceProviderRoot() const { return bridge.getResourceProviderRoot(); }

    // Loads a URL, adding the bridge's secret when it is on the provider's
    // root; use this, not goToURL, for the page.
    void goToPage(const juce::String& url);

    void emitEventIfBrowserIsVisible(const juce::Identifier& eventId, const juce::var& payload);

    // How many requests of the view's page the bridge has answered so far.
    int resourcesServed() const noexcept { return bridge.resourcesServed(); }

private:
    WebBridge bridge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BridgeWebView)
};
} // namespace marrow
