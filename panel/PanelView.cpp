#include "panel/PanelView.h"

#include <dlfcn.h>

namespace marrow
{
namespace
{
// JUCE loads WebKitGTK for its first web view and unloads it at shutdown.
// Loading it starts the script engine's memory scavenger thread, which can
// outlive the unload and then crash the process on its way out. A reference
// of our own that is never dropped keeps the library mapped to the end.
void keepWebKitLoaded()
{
    [[maybe_unused]] static void* const handle = ::dlopen("libwebkit2gtk-4.0.so", RTLD_LAZY | RTLD_NODELETE);
}
} // namespace

PanelView::PanelView(const BridgeOptions& options, std::function<void()> processEndedIn,
                     std::function<void()> loadFailedIn)
    : BridgeWebView(options), processEnded(std::move(processEndedIn)), loadFailed(std::move(loadFailedIn))
{
    keepWebKitLoaded();
}

PanelView::~PanelView() = default;

bool PanelView::pageAboutToLoad(const juce::String& newURL)
{
    if (newURL == processEndedUrl)
    {
        ended = true;
        if (processEnded)
            processEnded();
        return false;
    }
    if (newURL.startsWithIgnoreCase("file:"))
    {
        if (fileDropped)
            fileDropped(newURL);
        return false;
    }
    return BridgeWebView::pageAboutToLoad(newURL);
}

bool PanelView::pageLoadHadNetworkError(const juce::String&)
{
    if (!ended && loadFailed)
        loadFailed();
    return false;
}
} // namespace marrow
