/*
 * Covers the audio settings dialog in two layers. The layout tests feed plain numbers to the
 * functions for size, placement, parts and notice text, and need no window. The fixture tests then
 * open the real window on a standalone host and follow it through opening, closing and a change of
 * device type. Closing stores the settings first and removes the window later through the message
 * loop, so those tests pump messages before they expect it to be gone.
 */
#include "app/AudioSettingsLayout.h"
#include "app/AudioSettingsWindow.h"

#include "app/AppSettings.h"
#include "app/AudioStart.h"
#include "app/SessionWindow.h"
#include "support/MessagePump.h"
#include "support/PrivateScreen.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using juce::Rectangle;

// The footer adds 52 to the selector height: 600 gives 652, 188 gives exactly 240, and 187 would
// give 239 but is raised to the minimum of 240. A selector of 2000 is cut to what the screen
// leaves, 820 of 900, or 760 when the frame takes 100. The minimum beats the screen, so an area
// 200 high still yields 240. The width is 500 unless the screen less 24 is smaller, as in 500 - 24
// = 476.
TEST(AudioSettingsLayout, ContentSizeForTheScreen)
{
    struct Case
    {
        const char* name;
        Rectangle<int> userArea;
        int border;
        int selectorHeight;
        juce::Point<int> content;
    };
    const Case cases[] = {
        {"a wide screen", {0, 0, 1440, 900}, 0, 600, {500, 652}},
        {"a narrow screen keeps a 24-pixel margin", {0, 0, 500, 800}, 0, 600, {476, 652}},
        {"just wide enough for the wide margins", {0, 0, 700, 800}, 0, 600, {500, 652}},
        {"just too narrow", {0, 0, 699, 800}, 0, 600, {500, 652}},
        {"a short selector", {0, 0, 1440, 900}, 0, 150, {500, 240}},
        {"just below 188", {0, 0, 1440, 900}, 0, 187, {500, 240}},
        {"188 and the footer", {0, 0, 1440, 900}, 0, 188, {500, 240}},
        {"taller than the screen scrolls", {0, 0, 1440, 900}, 0, 2000, {500, 820}},
        {"a larger frame takes more", {0, 0, 1440, 900}, 100, 2000, {500, 760}},
        {"a narrow short screen", {0, 0, 640, 480}, 0, 600, {500, 428}},
        {"never below 240", {0, 0, 300, 200}, 0, 600, {276, 240}},
        {"a second display", {1440, 0, 1920, 1080}, 40, 600, {500, 652}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audiosettings::contentSizeFor(c.userArea, c.border, c.selectorHeight), c.content) << c.name;
}

// Centring works on whole numbers: a main window at 100 and 1152 wide has its centre at 676, and
// 676 - 250 puts the dialog at 426. The result is then kept inside the display. With the main
// window at -900 the centre is -324, which would give x = -574, so x becomes 0. A window larger
// than the display is shrunk to it.
TEST(AudioSettingsLayout, WindowPlacement)
{
    struct Case
    {
        const char* name;
        Rectangle<int> window;
        Rectangle<int> userArea;
        // Without a value the window keeps its own position and is merely pushed inside the
        // display, so 1200 becomes 1440 - 500 = 940.
        std::optional<Rectangle<int>> centreOn;
        Rectangle<int> placed;
    };
    const Case cases[] = {
        {"centred on the main window",
         {0, 0, 500, 452},
         {0, 0, 1440, 900},
         Rectangle<int>(100, 50, 1152, 720),
         {426, 184, 500, 452}},
        {"halves truncated",
         {0, 0, 501, 453},
         {0, 0, 1440, 900},
         Rectangle<int>(0, 0, 1001, 1001),
         {250, 274, 501, 453}},
        {"centred on the display",
         {0, 0, 500, 452},
         {0, 0, 1440, 900},
         Rectangle<int>(0, 0, 1440, 900),
         {470, 224, 500, 452}},
        {"kept where it is", {300, 200, 500, 452}, {0, 0, 1440, 900}, std::nullopt, {300, 200, 500, 452}},
        {"pushed back onto the display", {1200, 700, 500, 452}, {0, 0, 1440, 900}, std::nullopt, {940, 448, 500, 452}},
        {"a main window off the left edge",
         {0, 0, 500, 452},
         {0, 0, 1440, 900},
         Rectangle<int>(-900, 0, 1152, 720),
         {0, 134, 500, 452}},
        {"larger than the display", {50, 50, 500, 452}, {0, 0, 400, 300}, std::nullopt, {0, 0, 400, 300}},
        {"a display away from the origin",
         {0, 0, 500, 452},
         {1440, 100, 1920, 1080},
         std::nullopt,
         {1440, 100, 500, 452}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audiosettings::placeWindow(c.window, c.userArea, c.centreOn), c.placed) << c.name;
}

// The Done button sits 16 from the right edge and 10 below the viewport: 500 - 16 - 96 = 388 and
// 400 + 10 = 410. Retry goes 8 further left, 388 - 8 - 96 = 284. In a content too small for them
// sizes shrink and stop at zero: at 100 by 30 the button gets 100 - 32 = 68 by 30 - 20 = 10, and
// at a width of 20 nothing is left.
TEST(AudioSettingsLayout, ContentParts)
{
    struct Case
    {
        int width;
        int height;
        bool retry;
        Rectangle<int> viewport;
        Rectangle<int> done;
        Rectangle<int> retryButton;
    };
    const Case cases[] = {
        {500, 452, false, {0, 0, 500, 400}, {388, 410, 96, 32}, {}},
        {500, 452, true, {0, 0, 500, 400}, {388, 410, 96, 32}, {284, 410, 96, 32}},
        {476, 240, false, {0, 0, 476, 188}, {364, 198, 96, 32}, {}},
        {100, 30, false, {0, 0, 100, 0}, {16, 10, 68, 10}, {}},
        {20, 100, false, {0, 0, 20, 48}, {16, 58, 0, 32}, {}},
    };
    for (const auto& c : cases)
    {
        const auto layout = audiosettings::layoutContent(c.width, c.height, c.retry);
        EXPECT_EQ(layout.viewport, c.viewport) << c.width << "x" << c.height;
        EXPECT_EQ(layout.done, c.done) << c.width << "x" << c.height;
        // Rows without a retry button leave its rectangle empty as a filler, so it is not compared
        // there.
        if (c.retry)
        {
            EXPECT_EQ(layout.retry, c.retryButton) << c.width << "x" << c.height;
        }
        // The notice has to end before the leftmost button shown, which is Retry when present and
        // Done otherwise.
        EXPECT_LE(layout.notice.getRight(), (c.retry ? layout.retry : layout.done).getX()) << c.width;
    }
    // A selector exactly as high as the viewport needs no scroll bar and keeps the full 500. One
    // pixel more brings the bar, and its 8 pixels come off the width.
    EXPECT_EQ(audiosettings::selectorWidthFor(500, 400, 400, 8), 500);
    EXPECT_EQ(audiosettings::selectorWidthFor(500, 400, 401, 8), 492);
}

// Either a true flag or a count above zero silences the notice. The JACK text also applies to a
// type name that merely begins with JACK.
TEST(AudioSettingsNotice, SaysWhyThereIsNoDevice)
{
    EXPECT_EQ(audiosettings::deviceNotice("JACK", true, 0), "");
    EXPECT_EQ(audiosettings::deviceNotice("JACK", false, 2), "");
    EXPECT_TRUE(audiosettings::deviceNotice("JACK", false, 0).startsWith("No JACK server is running."));
    EXPECT_TRUE(audiosettings::deviceNotice("JACK with MIDI", false, 0).startsWith("No JACK server is running."));
    EXPECT_TRUE(audiosettings::deviceNotice("ALSA", false, 0).startsWith("ALSA offers no audio devices."));
    EXPECT_EQ(audiosettings::deviceNotice("ALSA", false, 3), "");
}

namespace
{
// A standalone host like the program's on a settings file in a temporary
// home, on a private screen. It has no editor, so the dialog is placed over
// the display.
class AudioSettingsWindow : public ::testing::Test
{
protected:
    // The settings come before the host, which gets a plain pointer to them and, through the false
    // argument, does not own them. The random server name keeps a JACK server running on the
    // machine from answering, so results do not depend on it.
    void SetUp() override
    {
        ASSERT_TRUE(tavrotest::useScreen());
        ::setenv("JACK_DEFAULT_SERVER",
                 ("tavro-none-" + juce::String::toHexString(juce::Random().nextInt64())).toRawUTF8(), 1);
        settings = std::make_unique<juce::PropertiesFile>(marrow::applicationSettingsOptions("Tavro"));
        host = std::make_unique<juce::StandalonePluginHolder>(settings.get(), false, juce::String(), nullptr,
                                                              juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                              false);
        ASSERT_NE(host->processor, nullptr);
        // As the program does: Tavro's JACK device type beside ALSA.
        marrow::openAudioDevices(host->deviceManager, *host->processor, host->getNumInputChannels(),
                                 host->getNumOutputChannels(), nullptr);
    }

    // The order matters: the window works on the host, and the host holds the pointer to the
    // settings, so each goes before what it uses.
    void TearDown() override
    {
        audiosettings::closeNow();
        host.reset();
        settings.reset();
    }

    static juce::Rectangle<int> userArea()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    tavrotest::TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandalonePluginHolder> host;
};
} // namespace

TEST_F(AudioSettingsWindow, OpensOnceCentredAndOnlyComesForwardAgain)
{
    audiosettings::open(*host);
    auto* window = audiosettings::openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Audio/MIDI Settings");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_FALSE(window->isResizable());
    EXPECT_EQ(window->content().getWidth(), 500);
    // The content is compared with the display centre because this host has no editor to centre
    // on.
    EXPECT_EQ(window->getX(), userArea().getCentreX() - window->getWidth() / 2);
    EXPECT_EQ(window->getHeight(), window->content().getHeight()) << "the window follows its content";
    EXPECT_EQ(window->content().doneButton().getBounds(),
              juce::Rectangle<int>(window->content().getWidth() - 112, window->content().getHeight() - 42, 96, 32));

    // Moving the window away from its centred place makes a second placement visible, should the
    // next call do one.
    window->setTopLeftPosition(60, 40);
    audiosettings::open(*host);
    EXPECT_EQ(audiosettings::openWindow(), window) << "one window at a time";
    EXPECT_EQ(window->getPosition(), juce::Point<int>(60, 40)) << "the second call does not move it";
}

TEST_F(AudioSettingsWindow, EscapeClosesItAndStoresTheDeviceSetup)
{
    // A stale set-up and a missing mute key make it visible whether closing really writes both.
    settings->setValue("audioSetup", "stale");
    settings->removeValue("shouldMuteInput");
    host->shouldMuteInput.setValue(false);
    audiosettings::open(*host);
    auto* window = audiosettings::openWindow();
    ASSERT_NE(window, nullptr);
    // A choice in the dialog changes the device manager at once.
    host->deviceManager.setCurrentAudioDeviceType("JACK", true);

    EXPECT_FALSE(window->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(settings->getValue("audioSetup"), "stale") << "Shift-Escape is not Escape";

    EXPECT_TRUE(window->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // No messages are pumped before this read, so the set-up must already be stored when the key
    // press returns.
    const auto setup = settings->getXmlValue("audioSetup");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getStringAttribute("deviceType"), "JACK");
    ASSERT_TRUE(settings->containsKey("shouldMuteInput"));
    // The fallback is true, the opposite of the expected value, so false has to come from the
    // settings.
    EXPECT_FALSE(settings->getBoolValue("shouldMuteInput", true));

    ASSERT_TRUE(tavrotest::pumpMessagesUntil([] { return audiosettings::openWindow() == nullptr; }));
    audiosettings::open(*host);
    EXPECT_NE(audiosettings::openWindow(), nullptr) << "it opens again at once";
}

TEST_F(AudioSettingsWindow, DoneAndTheCloseButtonCloseItToo)
{
    for (const auto& close : std::vector<std::function<void(audiosettings::Window&)>>{
             [](audiosettings::Window& window) { window.content().doneButton().triggerClick(); },
             [](audiosettings::Window& window) { window.closeButtonPressed(); }})
    {
        // The key is removed in each round, so the write from the first way of closing cannot
        // satisfy the check for the second.
        settings->removeValue("shouldMuteInput");
        audiosettings::open(*host);
        auto* window = audiosettings::openWindow();
        ASSERT_NE(window, nullptr);
        close(*window);
        ASSERT_TRUE(tavrotest::pumpMessagesUntil([] { return audiosettings::openWindow() == nullptr; }));
        EXPECT_TRUE(settings->containsKey("shouldMuteInput"));
    }
}

TEST_F(AudioSettingsWindow, TheWindowFollowsTheSelectorsHeight)
{
    audiosettings::open(*host);
    auto* window = audiosettings::openWindow();
    ASSERT_NE(window, nullptr);
    auto& content = window->content();
    // True once both content and window have the height the layout function gives for the
    // selector's present height.
    const auto fits = [&] {
        const auto size = audiosettings::contentSizeFor(userArea(), 0, content.selector().getHeight());
        return content.getHeight() == size.y && window->getHeight() == size.y;
    };
    ASSERT_TRUE(tavrotest::pumpMessagesUntil(fits));

    // Each device type brings a settings panel of its own height.
    const int before = content.selector().getHeight();
    // Which type is current depends on the machine, so the test switches to the other one to force
    // a change.
    host->deviceManager.setCurrentAudioDeviceType(
        host->deviceManager.getCurrentAudioDeviceType() == "JACK" ? "ALSA" : "JACK", true);
    // The panel is rebuilt through messages. Waiting for fits() alone would end at once, since it
    // still holds for the old height; the height must also differ from before.
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return content.selector().getHeight() != before && fits(); }))
        << "selector " << before << " -> " << content.selector().getHeight() << ", content " << content.getHeight();
    EXPECT_EQ(content.viewport().getHeight(), content.getHeight() - 52);
    const bool scrolls = content.selector().getHeight() > content.viewport().getHeight();
    // The selector gives up the scroll bar's width only if it is higher than the viewport.
    EXPECT_EQ(content.selector().getWidth(), 500 - (scrolls ? content.viewport().getScrollBarThickness() : 0));
}
