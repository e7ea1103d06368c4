#pragma once

#include "library/FileDialogs.h"
#include "library/FileExchange.h"
#include "library/KitLibrary.h"
#include "library/SampleLibrary.h"
#include "panel/PanelSide.h"
#include "panel/StatusPush.h"
#include "panel/WebBridge.h"

#include <functional>
#include <memory>

namespace marrow
{
class OrvikProcessor;

// The page served without a web view or a display: the loopback bridge with
// the embedded page and the real native functions on a processor, and the
// status push on its own timer, for any browser to open. Tools and
// tests use it where the editor would need a screen. Dragging files out is
// not possible without a window; a reload request goes to onReload. Message
// thread only.
class HeadlessPanel : public PanelSide, private juce::Timer
{
public:
    using DialogFactory = std::function<std::unique_ptr<FileDialogs>()>;

    // `options` may add native functions of the caller's own; the page's
    // provider and the native functions are added here.
    HeadlessPanel(OrvikProcessor& processor, const DialogFactory& makeDialogs,
                  std::function<BridgeOptions(BridgeOptions)> adjustOptions = {}, PanelServices services = {});
    ~HeadlessPanel() override;

    // False when the loopback server could not start.
    bool isRunning() const { return bridge->isRunning(); }

    // The page's address with the bridge's secret in it (never to be logged
    // where others can read it).
    juce::String startUrl() const;

    WebBridge& webBridge() { return *bridge; }

    // Holds back the status events (a tool sends events of its own meanwhile).
    void holdStatus(bool held) { statusHeld = held; }

    // Called when the page should be loaded again ("reset").
    std::function<void()> onReload;

    // PanelSide
    double zoom() const override { return scale; }
    juce::var pageSettings() const override { return settings; }
    void refreshPageSettings() override;
    void applyScale(float newScale) override;
    void reloadPage() override;
    bool dragFileOut(const juce::File&) override { return false; }
    FileExchange& fileExchange() override { return exchange; }
    KitLibrary& kitLibrary() override { return kits; }
    SampleLibrary& sampleLibrary() override { return sampleDialog; }
    const PanelServices& services() const override { return program; }

private:
    void timerCallback() override;

    OrvikProcessor& processor;
    const PanelServices program;
    StatusPush status;
    FileExchange exchange;
    KitLibrary kits;
    SampleLibrary sampleDialog;
    juce::var settings;
    double scale;
    bool statusHeld = false;
    std::unique_ptr<WebBridge> bridge;
};
} // namespace marrow
