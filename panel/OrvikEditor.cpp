#include "panel/OrvikEditor.h"

#include "processor/EditorFactory.h"

#include "library/FileExchange.h"
#include "library/KitLibrary.h"
#include "library/LoopExport.h"
#include "library/SampleLibrary.h"
#include "panel/FileDrag.h"
#include "panel/NativeFunctions.h"
#include "panel/PageProvider.h"
#include "panel/SampleFunctions.h"
#include "panel/UiSettings.h"
#include "processor/OrvikProcessor.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace marrow
{
namespace
{
// A stored "winW" or "winH": a number, truncated; anything else counts as 0.
int storedDimension(const juce::var& value)
{
    // Text is refused even when it holds digits, since a var would otherwise convert it.
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return 0;
    const auto number = static_cast<double>(value);
    // Infinity and NaN count as 0, and clamping comes before the cast so that it cannot overflow:
    // 900.7 gives 900 and -5 gives 0.
    return std::isfinite(number) ? static_cast<int>(std::clamp(number, 0.0, double(SetupFlags::maximumViewSize))) : 0;
}

// round(base x scale) in single precision, halves to the even neighbour.
int scaledSize(int base, float scale)
{
    // For example 720 x 0.53125 is 382.5 and gives 382, while 1152 x 0.53125 is exactly 612.
    return static_cast<int>(std::nearbyint(static_cast<float>(base) * scale));
}
} // namespace

OrvikEditor::OrvikEditor(OrvikProcessor& processorToEdit, PanelServices services)
    : juce::AudioProcessorEditor(processorToEdit),
      orvik(processorToEdit),
      program(std::move(services)),
      status(processorToEdit, *this),
      exchange(std::make_unique<FileExchange>(processorToEdit, makeNativeFileDialogs())),
      kits(std::make_unique<KitLibrary>(makeNativeFileDialogs())),
      sampleDialog(std::make_unique<SampleLibrary>(makeNativeFileDialogs()))
{
    exchange->setLoopRenderer(renderLoopWav);
    setOpaque(true);
    settingsForPage = makePageSettings();
    // In a plug-in the web view starts once the host shows the editor: hosts
    // (and the LV2 metadata writer, which has no display) may create an
    // editor only to ask it something.
    if (!orvik.isPluginInstance())
        makePanel();

    setResizable(true, false);
    setResizeLimits(minimumWidth, minimumHeight, maximumSize, maximumSize);

    auto& setup = orvik.setup();
    if (setup.uiWidth.load() == 0)
    {
        const auto settings = readUiSettings();
        const int width = storedDimension(settings.getProperty("winW", {}));
        const int height = storedDimension(settings.getProperty("winH", {}));
        if (width > minimumWidth - 1 && height > minimumHeight - 1)
        {
            setup.uiWidth.store(width);
            setup.uiHeight.store(height);
        }
    }

    const int width = setup.uiWidth.load();
    const int height = setup.uiHeight.load();
    if (width < minimumWidth || height < minimumHeight)
        applyScale(setup.uiScale.load());
    else
        setSize(width, height);

    constructed = true;
    startTimer(StatusPush::movingIntervalMs);
}

OrvikEditor::~OrvikEditor()
{
    // Late answers of kit and file dialogs find no editor; the page goes last.
    stopTimer();
    sampleDialog.reset();
    kits.reset();
    exchange.reset();
    panel.reset();
}

void OrvikEditor::paint(juce::Graphics& g)
{
    // The editor is declared opaque, so it has to fill its whole area itself.
    g.fillAll(juce::Colour(0xff0b0b0c));
}

void OrvikEditor::visibilityChanged()
{
    // The rebuildCount test keeps this path from creating a panel while rebuildPanel has removed
    // the old one and is about to make its own.
    if (panel == nullptr && rebuildCount == 0 && isShowing())
    {
        makePanel();
        // The editor's size has not changed, so nothing else would give the new panel its bounds.
        resized();
    }
}

void OrvikEditor::parentHierarchyChanged()
{
    // Adding the editor to a window can make it showing without a change of its own visible flag.
    visibilityChanged();
}

void OrvikEditor::resized()
{
    if (panel != nullptr)
        panel->setBounds(getLocalBounds());
    // The panel is laid out in every case, but a full-screen size is not recorded, so the windowed
    // size survives.
    if (!constructed || isFullScreen())
        return;

    auto& setup = orvik.setup();
    setup.uiWidth.store(SetupFlags::clampViewSize(getWidth()));
    setup.uiHeight.store(SetupFlags::clampViewSize(getHeight()));
    // The scale follows the width alone: a width of 1728 gives 1.5, whatever the height.
    setup.uiScale.store(SetupFlags::clampScale(static_cast<float>(getWidth()) / static_cast<float>(baseWidth)));
}

void OrvikEditor::applyScale(float scale)
{
    const float clamped = SetupFlags::clampScale(scale);
    orvik.setup().uiScale.store(clamped);

    // Full screen is left before resizing, since resized() would not record the new size while it
    // lasts.
    if (isFullScreen())
        if (auto* window = dynamic_cast<juce::ResizableWindow*>(getTopLevelComponent()))
            window->setFullScreen(false);

    // Outside the constructor this reaches resized(), which derives the scale again from the
    // rounded width.
    setSize(scaledSize(baseWidth, clamped), scaledSize(baseHeight, clamped));
}

bool OrvikEditor::isFullScreen() const
{
    const auto* window = dynamic_cast<const juce::ResizableWindow*>(getTopLevelComponent());
    return window != nullptr && window->isFullScreen();
}

BridgeOptions OrvikEditor::makeOptions()
{
    const auto options =
        BridgeOptions{}.withNativeIntegrationEnabled().withKeepPageLoadedWhenBrowserIsHidden().withResourceProvider(
            providePage);
    return withNativeFunctions(options, orvik, *this);
}

void OrvikEditor::makePanel()
{
    const auto options = makeOptions();
    auto processEnded = [editor = juce::Component::SafePointer<OrvikEditor>(this)] {
        juce::MessageManager::callAsync([editor] {
            if (editor != nullptr)
                editor->rebuildPanel();
        });
    };

    auto loadFailed = [editor = juce::Component::SafePointer<OrvikEditor>(this)] {
        if (editor != nullptr)
            editor->reloadAfterFailedLoad();
    };

    if (panel != nullptr)
        removeChildComponent(panel.get());
    panel.reset();
    panel = std::make_unique<PanelView>(options, std::move(processEnded), std::move(loadFailed));
    // The web view waits for its answer to the load: the file is read after.
    panel->fileDropped = [editor = juce::Component::SafePointer<OrvikEditor>(this)](const juce::String& url) {
        juce::MessageManager::callAsync([editor, url] {
            if (editor == nullptr || editor->panel == nullptr)
                return;
            if (const auto list = sampleFileDropped(editor->orvik, *editor->sampleDialog, url))
                editor->panel->emitEventIfBrowserIsVisible("samples", *list);
        });
    };
    addAndMakeVisible(*panel);

    const auto url = startUrl();
    if (url.isEmpty())
    {
        std::cerr << "Tavro: the panel's loopback server could not start; the page cannot be shown" << std::endl;
        return;
    }
    panel->goToPage(url);
}

juce::String OrvikEditor::startUrl() const
{
    const auto root = panel != nullptr ? panel->getResourceProviderRoot() : juce::String();
    if (root.isEmpty())
        return {};
    return root + "index.html";
}

double OrvikEditor::zoom() const
{
    // Taken from the current width rather than the stored scale, so it also holds in full screen
    // and is not clamped.
    return static_cast<double>(getWidth()) / static_cast<double>(baseWidth);
}

void OrvikEditor::refreshPageSettings()
{
    settingsForPage = makePageSettings();
}

void OrvikEditor::reloadPage()
{
    if (panel == nullptr)
        return;
    if (const auto url = startUrl(); url.isNotEmpty())
        panel->goToPage(url);
}

bool OrvikEditor::dragFileOut(const juce::File& file)
{
    return startFileDrag(*this, file);
}

void OrvikEditor::rebuildPanel()
{
    // The counter rises even when the request is refused: requests one to three rebuild, and the
    // fourth returns here with the count at 4.
    if (rebuildCount++ >= maximumRebuilds)
        return;

    removeChildComponent(panel.get());
    panel.reset();

    // The new page has received none of the earlier events, so changes alone would leave it
    // incomplete.
    status.resendEverything();

    makePanel();
    resized();
}

// The web view gives up on a page its server did not answer (every slot
// taken, say). Try again a little later, unless a load of the same view got
// the page in the meantime.
void OrvikEditor::reloadAfterFailedLoad()
{
    // One retry at a time: further failures during the delay are covered by the one already
    // waiting.
    if (reloadPending || panel == nullptr)
        return;
    reloadPending = true;
    const juce::Component::SafePointer<PanelView> view(panel.get());
    // The count is taken now and compared after the delay; a higher one means that the view was
    // served something in the meantime.
    const int served = panel->resourcesServed();
    juce::Timer::callAfterDelay(
        reloadDelayMs, [editor = juce::Component::SafePointer<OrvikEditor>(this), view, served] {
            if (editor == nullptr)
                return;
            // Cleared before the checks below, so that a retry which turns out to be needless does
            // not block later ones.
            editor->reloadPending = false;
            // The view may have been replaced by a rebuild, which starts its own load.
            if (view == nullptr || editor->panel.get() != view.getComponent() || view->resourcesServed() != served)
                return;
            ++editor->reloadCount;
            view->goToPage(editor->startUrl());
        });
}

void OrvikEditor::timerCallback()
{
    // Setting the web view's background has no counterpart in WebKitGTK:
    // the editor's own fill shows until the page paints.
    // While the view is hidden nothing is taken, so the first tick once it
    // shows again carries everything that changed meanwhile.
    if (panel == nullptr || !panel->isShowing())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (const auto payload = status.tick(now))
        panel->emitEventIfBrowserIsVisible("tick", *payload);
    if (const int interval = status.intervalMs(now); interval != getTimerInterval())
        startTimer(interval);
}
juce::AudioProcessorEditor* createEditorFor(OrvikProcessor& processor)
{
    return new OrvikEditor(processor);
}

EditorFactory makeEditorFactory(PanelServices services)
{
    return [services = std::move(services)](OrvikProcessor& processor) { return new OrvikEditor(processor, services); };
}
} // namespace marrow
