#pragma once

#include "panel/StandaloneHost.h"
#include "panel/UpdateSource.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace marrow
{
class FileExchange;
class KitLibrary;
class SampleLibrary;

// What the application gives the panel of the program around it: the
// standalone program (its audio settings, state files and quit-time save)
// and the process's update checker. A plug-in's editor, the tools and the
// tests go without them, and the page then leaves out what needs them.
struct PanelServices
{
    std::shared_ptr<StandaloneHost> host;
    std::shared_ptr<UpdateSource> updates;
};

// What the page's native functions, its snapshot and its status push reach
// besides the processor: the side that serves the page, and through it the
// program around it. OrvikEditor is the
// program's; the bridge host and the tests bring their own. Work posted for
// later holds a weak reference and is dropped when the side is gone.
// Message thread only.
class PanelSide
{
public:
    virtual ~PanelSide() = default;

    // The editor width / 1152.
    virtual double zoom() const = 0;

    // The page settings object the page gets in its snapshot (a copy).
    virtual juce::var pageSettings() const = 0;

    // Builds the page settings object again from the settings file.
    virtual void refreshPageSettings() = 0;

    // Sizes the editor for a scale (clamped to 0.5..2).
    virtual void applyScale(float scale) = 0;

    // Loads the page again from its start URL, when there is a page.
    virtual void reloadPage() = 0;

    // Starts an external drag of one file from the panel (copy only); true
    // when the drag started.
    virtual bool dragFileOut(const juce::File& file) = 0;

    // The file commands, the kit dialogs and the sample dialog of this side.
    virtual FileExchange& fileExchange() = 0;
    virtual KitLibrary& kitLibrary() = 0;
    virtual SampleLibrary& sampleLibrary() = 0;

    // What the application gave this side.
    virtual const PanelServices& services() const = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PanelSide)
};
} // namespace marrow
