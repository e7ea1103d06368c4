#pragma once

#include "panel/BridgeWebView.h"

#include <functional>

namespace marrow
{
// The editor's web view. When the page asks to load the rebuild request URL
// it refuses the load and reports it through the process-ended callback,
// which the editor answers by building a fresh view. A load that fails (the
// loopback server did not answer) is reported through the load-failed
// callback, so that the editor can try again; the web view's own error page
// is not shown. Failures after a rebuild request are not reported: that view
// is about to go.
class PanelView : public BridgeWebView
{
public:
    // The URL the page loads when it finds that its web content process was lost.
    static constexpr const char* processEndedUrl = "mawo:webview-process-ended";

    PanelView(const BridgeOptions& options, std::function<void()> processEnded, std::function<void()> loadFailed = {});

    // Called instead of loading a "file:" URL: WebKitGTK loads a file
    // dropped on the view, unless the page took the drop. The page never
    // loads files itself, so no such load goes ahead.
    std::function<void(const juce::String& url)> fileDropped;
    ~PanelView() override;

    bool pageAboutToLoad(const juce::String& newURL) override;
    bool pageLoadHadNetworkError(const juce::String& errorInfo) override;

private:
    const std::function<void()> processEnded;
    const std::function<void()> loadFailed;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanelView)
};
} // namespace marrow
