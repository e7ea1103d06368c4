#include "app/SessionWindow.h"

#include "app/QuitSave.h"

namespace marrow
{
SessionWindow::SessionWindow(const juce::String& title, juce::PropertySet* settings)
    : HeldBackAudioSetup(settings),
      juce::StandaloneFilterWindow(title, juce::Colours::black, settings, false, {}, setupThatOpensNothing(), {}, false)
{
    const auto savedSetup = takeBack();
    auto& host = *getPluginHolder();
    if (host.processor != nullptr)
        openAudioDevices(host.deviceManager, *host.processor, host.getNumInputChannels(), host.getNumOutputChannels(),
                         savedSetup.get());
}

SessionWindow::~SessionWindow() = default;

void SessionWindow::closeButtonPressed()
{
    saveOnQuit();
    juce::JUCEApplicationBase::quit();
}

void finishSessionWindow(juce::DocumentWindow& window)
{
    // The content's size is taken before the switch: losing JUCE's own title
    // bar and border would otherwise stretch the content (and the editor in
    // it) to the window's old outer size.
    const auto* content = window.getContentComponent();
    const auto contentSize = content != nullptr ? content->getBounds() : juce::Rectangle<int>();

    window.setUsingNativeTitleBar(true);

    if (contentSize.getWidth() > 0 && contentSize.getHeight() > 0)
        window.setSize(contentSize.getWidth(), contentSize.getHeight());

    window.setTitleBarButtonsRequired(juce::DocumentWindow::allButtons, false);

    // JUCE's options button and its menu: the page offers the audio settings
    // and the saved states instead.
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::TextButton*>(child) != nullptr)
            child->setVisible(false);

    window.setResizable(true, false);
}
} // namespace marrow
