/*
 * Runs the single audio settings window, from its creation over the main window to its deferred
 * deletion. The content stacks the device selector and the JACK MIDI section on a sheet inside a
 * viewport. When either changes its height, the content lays itself out again on a later message
 * and then tells the window, which refits itself to the screen. Changes announced by the device
 * manager refresh the notice and the retry button. Closing stores the device state at once but
 * leaves the deletion to the message loop.
 */
#include "app/AudioSettingsWindow.h"

#include "app/AudioSettingsLayout.h"
#include "app/SessionWindow.h"

#include <memory>

namespace audiosettings
{
namespace
{
// The one slot that owns the window. It is a function-local static, so it comes into being at
// first use.
std::unique_ptr<Window>& owner()
{
    static std::unique_ptr<Window> window;
    return window;
}

int channelsOf(const juce::AudioProcessor& processor, bool isInput, int fallback)
{
    const auto* bus = processor.getBus(isInput, 0);
    return bus != nullptr ? bus->getNumberOfChannels() : fallback;
}
} // namespace

SelectorSettings selectorSettingsFor(const juce::AudioProcessor& processor)
{
    return {channelsOf(processor, true, 0), channelsOf(processor, false, 2), processor.producesMidi()};
}

juce::String deviceNotice(const juce::String& typeName, bool deviceOpen, int deviceCount)
{
    if (deviceOpen || deviceCount > 0)
        return {};
    if (typeName.containsIgnoreCase("JACK"))
        return "No JACK server is running. Start the JACK server and click Try again, or choose another device type.";
    return typeName + " offers no audio devices. Connect one and click Try again, or choose another device type.";
}

Content::Content(juce::AudioDeviceManager& devices, const SelectorSettings& settings)
    : deviceManager(devices),
      deviceSelector(devices, 0, settings.maximumInputChannels, 0, settings.maximumOutputChannels, true,
                     settings.showMidiOutput, true, false),
      jackMidiSection(devices)
{
    deviceSelector.setSize(500, 400);
    deviceSelector.addComponentListener(this);
    jackMidiSection.addComponentListener(this);
    sheet.addAndMakeVisible(deviceSelector);
    // addChildComponent leaves visibility alone: the section has already shown or hidden itself
    // while building its rows.
    sheet.addChildComponent(jackMidiSection);
    jackMidiSection.setBounds(0, deviceSelector.getHeight(), deviceSelector.getWidth(), jackMidiSection.getHeight());
    sheet.setSize(deviceSelector.getWidth(), deviceSelector.getHeight() + jackMidiSection.getHeight());
    // false keeps ownership here, as the sheet is a member and the viewport must not delete it.
    view.setViewedComponent(&sheet, false);
    view.setScrollBarsShown(true, false);
    addAndMakeVisible(view);
    addAndMakeVisible(done);
    addChildComponent(retry);
    addAndMakeVisible(noticeLabel);
    noticeLabel.setJustificationType(juce::Justification::centredLeft);
    noticeLabel.setFont(juce::Font(13.0f));
    noticeLabel.setMinimumHorizontalScale(1.0f);

    done.onClick = [this] {
        if (onDone)
            onDone();
    };
    retry.onClick = [this] { lookForDevicesAgain(); };
    deviceManager.addChangeListener(this);
    // Also does the first layout, since updateNotice ends in resized().
    updateNotice();
}

Content::~Content()
{
    deviceManager.removeChangeListener(this);
    deviceSelector.removeComponentListener(this);
    jackMidiSection.removeComponentListener(this);
    view.setViewedComponent(nullptr, false);
}

void Content::lookForDevicesAgain()
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    type->scanForDevices();
    const auto outputs = type->getDeviceNames(false);
    // A device that is already open is left alone; only outputs are looked at for choosing a new
    // one.
    if (deviceManager.getCurrentAudioDevice() == nullptr && !outputs.isEmpty())
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        // A negative default index falls back to the first name; the list is known not to be empty
        // here.
        setup.outputDeviceName = outputs[std::max(0, type->getDefaultDeviceIndex(false))];
        deviceManager.setAudioDeviceSetup(setup, true);
    }
    // The selector lists the devices found and the notice is looked at again.
    deviceManager.sendChangeMessage();
}

void Content::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void Content::resized()
{
    const auto layout = layoutContent(getWidth(), getHeight(), retry.isVisible());
    view.setBounds(layout.viewport);
    done.setBounds(layout.done);
    retry.setBounds(layout.retry);
    noticeLabel.setBounds(layout.notice);

    layOutSheet();
}

void Content::layOutSheet()
{
    const int height = deviceSelector.getHeight() + jackMidiSection.getHeight();
    // Whether the scroll bar takes up width depends on the combined height of both parts, not on
    // the selector's alone.
    const int width = selectorWidthFor(view.getWidth(), view.getHeight(), height, view.getScrollBarThickness());
    if (width != deviceSelector.getWidth())
        deviceSelector.setSize(width, deviceSelector.getHeight());
    jackMidiSection.setBounds(0, deviceSelector.getHeight(), width, jackMidiSection.getHeight());
    // Uses the height measured before the selector got its new width. If that width changes the
    // selector's height, componentMovedOrResized queues another pass that corrects the sheet.
    sheet.setSize(width, height);
}

void Content::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if ((&component != &deviceSelector && &component != &jackMidiSection) || !wasResized)
        return;
    // Deferred because this call comes from inside a child's resize, often one that layOutSheet
    // itself started. The content may be deleted before the message arrives, hence the
    // SafePointer.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<Content>(this)] {
        if (safe == nullptr)
            return;
        // The sheet must have its new height before the callback runs, because the window reads
        // sheetHeight() to choose its size.
        safe->resized();
        if (safe->onSelectorResized)
            safe->onSelectorResized();
    });
}

void Content::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateNotice();
}

void Content::updateNotice()
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    // Inputs count too, so a type that offers one input and no outputs gives no notice.
    const int devices = type != nullptr ? type->getDeviceNames(false).size() + type->getDeviceNames(true).size() : 0;
    const auto text = deviceNotice(type != nullptr ? type->getTypeName() : juce::String(),
                                   deviceManager.getCurrentAudioDevice() != nullptr, devices);
    noticeLabel.setText(text, juce::dontSendNotification);
    retry.setVisible(text.isNotEmpty());
    // Changing the button's visibility does not resize this component, so the footer has to be
    // laid out again here for the notice to give up or regain the button's space.
    resized();
}

Window::Window(juce::StandalonePluginHolder& hostIn, juce::Component* anchorIn)
    : juce::DocumentWindow("Audio/MIDI Settings", juce::Colours::black, juce::DocumentWindow::closeButton, true),
      host(hostIn),
      anchor(anchorIn)
{
    // Without a processor the defaults apply: no inputs, two outputs and no MIDI output list.
    auto made = std::make_unique<Content>(
        host.deviceManager, host.processor != nullptr ? selectorSettingsFor(*host.processor) : SelectorSettings{});
    made->onDone = [this] { close(); };
    setBackgroundColour(made->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    setUsingNativeTitleBar(true);
    // Keeps a plain pointer before ownership passes to the window, which deletes the content in
    // clearContentComponent().
    settingsContent = made.get();
    setContentOwned(made.release(), true);
    setResizable(false, false);
    // Refits without centring, so a window the user has moved stays where it is unless it would
    // leave the user area.
    settingsContent->onSelectorResized = [this] { fitToScreen(false); };
    fitToScreen(true);
}

Window::~Window()
{
    clearContentComponent();
}

void Window::fitToScreen(bool centre)
{
    std::optional<juce::Rectangle<int>> anchorBounds;
    if (anchor != nullptr)
        anchorBounds = anchor->getScreenBounds();

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // If the anchor was never given or has been deleted, the primary display is used; if there is
    // no display at all, the fallback area is.
    const auto* display = anchorBounds ? displays.getDisplayForRect(*anchorBounds) : displays.getPrimaryDisplay();
    const auto userArea = display != nullptr ? display->userArea : fallbackUserArea;

    // A native title bar lies outside the component's own height, so this can come to 0;
    // contentSizeFor then counts 40.
    const int border = getHeight() - settingsContent->getHeight();
    const auto size = contentSizeFor(userArea, border, settingsContent->sheetHeight());
    // The window was told to follow its content's size, so getBounds() below already has the new
    // one.
    settingsContent->setSize(size.x, size.y);

    setBounds(
        placeWindow(getBounds(), userArea, centre ? std::optional(anchorBounds.value_or(userArea)) : std::nullopt));
}

bool Window::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !key.getModifiers().isAnyModifierKeyDown())
    {
        close();
        return true;
    }
    return juce::DocumentWindow::keyPressed(key);
}

void Window::closeButtonPressed()
{
    close();
}

void Window::close()
{
    // A second close before the deletion arrives must not store the state or queue a deletion
    // again.
    if (closing)
        return;
    closing = true;
    host.saveAudioDeviceState();
    setVisible(false);
    // close() can be reached from a click on a button inside this window, so deleting it here
    // would destroy the component whose callback is still running. The SafePointer covers a window
    // that open() or closeNow() has deleted in the meantime.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<Window>(this)] {
        if (safe != nullptr && owner().get() == safe.getComponent())
            owner().reset();
    });
}

void open(juce::StandalonePluginHolder& host)
{
    // A window that is closing goes now; its deletion is still on its way.
    if (owner() != nullptr && owner()->isClosing())
        owner().reset();

    if (owner() == nullptr)
    {
        // Stays null without a processor or an open editor, which centres the window on the
        // primary display instead.
        juce::Component* anchor = nullptr;
        if (host.processor != nullptr)
            if (auto* editor = host.processor->getActiveEditor())
                anchor = editor->getTopLevelComponent();
        owner() = std::make_unique<Window>(host, anchor);
    }
    owner()->setVisible(true);
    owner()->toFront(true);
}

Window* openWindow()
{
    return owner().get();
}

void closeNow()
{
    owner().reset();
}
} // namespace audiosettings
