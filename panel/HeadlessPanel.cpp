/*
 * Runs the page's bridge without a window. The constructor builds the dialogs, settings and scale
 * first and the bridge last, because the bridge's functions reach back into this object through
 * PanelSide. From then on the timer takes status changes from StatusPush and emits them through
 * the bridge.
 */
#include "panel/HeadlessPanel.h"

#include "library/LoopExport.h"
#include "panel/NativeFunctions.h"
#include "panel/PageProvider.h"
#include "panel/UiSettings.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
HeadlessPanel::HeadlessPanel(OrvikProcessor& processorToServe, const DialogFactory& makeDialogs,
                             std::function<BridgeOptions(BridgeOptions)> adjustOptions, PanelServices services)
    : processor(processorToServe),
      program(std::move(services)),
      status(processorToServe, *this),
      exchange(processorToServe, makeDialogs()),
      kits(makeDialogs()),
      sampleDialog(makeDialogs()),
      settings(makePageSettings()),
      scale(processorToServe.setup().uiScale.load())
{
    exchange.setLoopRenderer(renderLoopWav);
    auto options = withNativeFunctions(
        BridgeOptions{}.withNativeIntegrationEnabled().withKeepPageLoadedWhenBrowserIsHidden().withResourceProvider(
            providePage),
        processor, *this);
    // The caller's hook runs after the panel's own functions are registered, so it receives the
    // complete options; an empty hook is skipped.
    if (adjustOptions)
        options = adjustOptions(std::move(options));
    bridge = std::make_unique<WebBridge>(options, [] { return true; });
    startTimer(StatusPush::movingIntervalMs);
}

HeadlessPanel::~HeadlessPanel()
{
    // The timer callback uses the bridge, so it stops first; the bridge then goes before the
    // members its functions refer to.
    stopTimer();
    bridge.reset();
}

juce::String HeadlessPanel::startUrl() const
{
    const auto root = bridge->getResourceProviderRoot();
    return root.isEmpty() ? juce::String() : bridge->withSecret(root + "index.html");
}

void HeadlessPanel::refreshPageSettings()
{
    settings = makePageSettings();
}

void HeadlessPanel::applyScale(float newScale)
{
    const float clamped = SetupFlags::clampScale(newScale);
    processor.setup().uiScale.store(clamped);
    scale = clamped;
}

void HeadlessPanel::reloadPage()
{
    if (onReload)
        onReload();
}

void HeadlessPanel::timerCallback()
{
    // Returning before tick() takes nothing from the status push while it is held.
    if (statusHeld)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (const auto payload = status.tick(now))
        bridge->emitEventIfBrowserIsVisible("tick", *payload);
    // Restarted only when the pace changes, since startTimer begins the countdown anew.
    if (const int interval = status.intervalMs(now); interval != getTimerInterval())
        startTimer(interval);
}
} // namespace marrow
