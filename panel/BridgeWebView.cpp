/*
 * Joins JUCE's web view to a WebBridge, which learns through a callback whether the view is
 * showing and turns a page's URL into the one actually loaded.
 */
#include "panel/BridgeWebView.h"

namespace marrow
{
BridgeWebView::BridgeWebView(const BridgeOptions& options)
    : juce::WebBrowserComponent(options.getBrowserOptions()), bridge(options, [this] { return isShowing(); })
{}

BridgeWebView::~BridgeWebView() = default;

void BridgeWebView::goToPage(const juce::String& url)
{
    goToURL(bridge.withSecret(url));
}

void BridgeWebView::emitEventIfBrowserIsVisible(const juce::Identifier& eventId, const juce::var& payload)
{
    bridge.emitEventIfBrowserIsVisible(eventId, payload);
}
} // namespace marrow
