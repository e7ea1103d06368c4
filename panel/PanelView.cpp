#include "panel/PanelView.h"

#include <dlfcn.h>

namespace marrow
{
namespace
{
// In the program, JUCE loads WebKitGTK (by its soname) for the first web
// view and unloads it at shutdown. Loading it starts the script engine's
// memory scavenger thread, which can outlive the unload and then crash the
// process on its way out. A reference of our own that is never dropped keeps
// the library mapped to the end. A plug-in's web view runs in the
// tavro-webview program: the host's process never loads WebKitGTK, nor the
// GTK 3 it brings, which a GTK 2 host cannot have beside its own.
void keepWebKitLoaded()
{
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        [[maybe_unused]] static void* const handle = ::dlopen("libwebkit2gtk-4.0.so.37", RTLD_LAZY | RTLD_NODELETE);
    }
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
