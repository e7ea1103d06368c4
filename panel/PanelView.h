#pragma once

#include "panel/BridgeWebView.h"

#include <functional>

namespace marrow
{
// The editor's web view. When the page asks to load the rebuild request URL
// it refuses the load and reports it through the process-ended callback,
// which the editor answers by building a fresh view.
class PanelView : public BridgeWebView
{
public:
    // The URL the page loads when it finds that its web content process was lost.
    static constexpr const char* processEndedUrl = "mawo:webview-process-ended";

    PanelView(const BridgeOptions& options, std::function<void()> processEnded);
    ~PanelView() override;

    bool pageAboutToLoad(const juce::String& newURL) override;

private:
    const std::function<void()> processEnded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanelView)
};
} // namespace marrow
