#pragma once

#include "panel/BridgeOptions.h"
#include "panel/PanelSide.h"
#include "panel/PanelView.h"
#include "panel/StatusPush.h"
#include "processor/EditorFactory.h"
#include "processor/SetupFlags.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace marrow
{
class OrvikProcessor;

// The processor's editor: the whole user interface is the embedded page,
// shown by a PanelView that fills the editor. The editor serves the page,
// keeps the window geometry (the base size and a scale, SetupFlags, with the
// size last used stored in the processor), rebuilds the web view when the
// page reports that its content process was lost, and runs the timer of the
// status push at the pace it asks for. It owns the page's native functions (NativeFunctions),
// their file commands and kit dialogs, and the status push (StatusPush), and
// is the side of the page they reach (PanelSide). Message thread only.
class OrvikEditor : public juce::AudioProcessorEditor, public PanelSide, private juce::Timer
{
public:
    static constexpr int baseWidth = SetupFlags::baseWidth;
    static constexpr int baseHeight = SetupFlags::baseHeight;
    static constexpr int minimumWidth = SetupFlags::minimumWidth;
    static constexpr int minimumHeight = SetupFlags::minimumHeight;
    static constexpr int maximumSize = SetupFlags::maximumViewSize;
    static constexpr int maximumRebuilds = 3;
    // A page load that failed is tried again this much later.
    static constexpr int reloadDelayMs = 1000;

    explicit OrvikEditor(OrvikProcessor& processor, PanelServices services = {});
    ~OrvikEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // Sizes the editor to the base size times the scale (clamped to 0.5..2,
    // stored in the processor), leaving full-screen mode first.
    void applyScale(float scale) override;

    // The web view options: native integration, the page kept loaded while
    // hidden, the page provider and the native functions.
    BridgeOptions makeOptions();

    // Replaces the web view with a new one and loads the start URL into it.
    void makePanel();

    // The page's address: the provider root and "index.html". The page reads
    // its settings from the snapshot, so the address stays short whatever
    // the page stores. Empty while there is no panel or its server could not
    // start.
    juce::String startUrl() const;

    PanelView* panelView() const noexcept { return panel.get(); }

    // PanelSide
    double zoom() const override;
    juce::var pageSettings() const override { return settingsForPage; }
    void refreshPageSettings() override;
    void reloadPage() override;
    bool dragFileOut(const juce::File& file) override;
    FileExchange& fileExchange() override { return *exchange; }
    KitLibrary& kitLibrary() override { return *kits; }
    SampleLibrary& sampleLibrary() override { return *sampleDialog; }
    const PanelServices& services() const override { return program; }

    // Rebuild requests the page has made so far (at most three are carried out).
    int rebuildRequests() const noexcept { return rebuildCount; }

    // Loads of the page started again after a failed one.
    int pageReloads() const noexcept { return reloadCount; }

private:
    void timerCallback() override;
    void rebuildPanel();
    void reloadAfterFailedLoad();
    bool isFullScreen() const;

    OrvikProcessor& orvik;
    const PanelServices program;
    int rebuildCount = 0;
    int reloadCount = 0;
    bool reloadPending = false;
    StatusPush status;
    bool constructed = false;
    std::unique_ptr<FileExchange> exchange;
    std::unique_ptr<KitLibrary> kits;
    std::unique_ptr<SampleLibrary> sampleDialog;
    juce::var settingsForPage;
    std::unique_ptr<PanelView> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvikEditor)
};

// The factory of editors that get `services`, for the application to give the
// processors it creates (processor/EditorFactory.h).
EditorFactory makeEditorFactory(PanelServices services);
} // namespace marrow
