#include "panel/OrvikEditor.h"

#include "library/FileExchange.h"
#include "panel/NativeFunctions.h"
#include "panel/UiSettings.h"
#include "processor/OrvikProcessor.h"
#include "processor/ProcessorRig.h"
#include "support/MessagePump.h"
#include "support/PrivateScreen.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using marrow::OrvikEditor;
using marrow::PanelView;

// The temporary home is declared before the processor, so it is in place before anything can read
// a settings file and goes last. Editors are locals of the test bodies and so die before the
// processor they refer to.
class Editor : public ::testing::Test
{
protected:
    // Editors opened in the same test share the fixture's processor, and with it the recorded size
    // and scale.
    std::unique_ptr<OrvikEditor> open() { return std::make_unique<OrvikEditor>(*processor); }

    void storeUiSettings(const char* jsonText) { marrow::writeUiSettings(juce::JSON::parse(jsonText)); }

    marrow::SetupFlags& setup() { return processor->setup(); }

    tavrotest::TemporaryHome home;
    std::unique_ptr<marrow::OrvikProcessor> processor =
        std::make_unique<marrow::OrvikProcessor>(proctest::embeddedSamples());
};
} // namespace

TEST_F(Editor, OpensAtTheStoredSizeOrTheStoredScale)
{
    struct Case
    {
        const char* name;
        int uiW, uiH;
        float uiScale;
        const char* uiSettings; // nullptr: no file
        int width, height;
    };
    // The order of choice is the processor's size, then the settings file's, then 1152 x 720 times
    // the scale. A size below 576 x 360 in either direction is passed over as a whole: 575 x 720
    // with scale 0.75 gives 864 x 540. One that is too large is limited to 8192 on each side
    // instead, and the scale is held between 0.5 and 2. Text and arrays in the file do not count
    // as numbers.
    const Case cases[] = {
        {"first start", 0, 0, 1.0f, nullptr, 1152, 720},
        {"stored 575 x 720 is ignored", 575, 720, 1.0f, nullptr, 1152, 720},
        {"a stored size too small goes by the scale", 575, 720, 0.75f, nullptr, 864, 540},
        {"a stored size is used exactly", 1000, 625, 0.5f, nullptr, 1000, 625},
        {"size from the settings file", 0, 0, 1.0f, R"({"winW":800,"winH":500})", 800, 500},
        {"the processor's size wins", 1000, 625, 1.0f, R"({"winW":800,"winH":500})", 1000, 625},
        {"too narrow in the file", 0, 0, 1.0f, R"({"winW":575,"winH":720})", 1152, 720},
        {"too low in the file", 0, 0, 0.5f, R"({"winW":800,"winH":359})", 576, 360},
        {"not numbers in the file", 0, 0, 1.0f, R"({"winW":"800","winH":[500]})", 1152, 720},
        {"huge numbers in the file", 0, 0, 1.0f, R"({"winW":1e12,"winH":99999})", 8192, 8192},
        {"scale above 2", 0, 0, 3.0f, nullptr, 2304, 1440},
        {"scale below 0.5", 0, 0, 0.1f, nullptr, 576, 360},
    };
    for (const auto& c : cases)
    {
        // The home lasts for the whole test, so the previous case's file would otherwise decide
        // the size of a case that expects none.
        marrow::uiSettingsFile().deleteFile();
        if (c.uiSettings != nullptr)
            storeUiSettings(c.uiSettings);
        // All three are set again for each case and before the editor is made, because an earlier
        // editor may have recorded its own size here.
        setup().uiWidth = c.uiW;
        setup().uiHeight = c.uiH;
        setup().uiScale = c.uiScale;

        const auto editor = open();
        EXPECT_EQ(editor->getWidth(), c.width) << c.name;
        EXPECT_EQ(editor->getHeight(), c.height) << c.name;
        ASSERT_NE(editor->panelView(), nullptr);
        EXPECT_EQ(editor->panelView()->getBounds(), editor->getLocalBounds()) << c.name;
    }
}

TEST_F(Editor, ResizingRecordsTheSizeAndScaleInTheProcessor)
{
    const auto editor = open();
    editor->setSize(900, 600);
    EXPECT_EQ(setup().uiWidth.load(), 900);
    EXPECT_EQ(setup().uiHeight.load(), 600);
    // The scale follows the width alone: 900 / 1152 is 0.78125, although 600 is not 720 times
    // that.
    EXPECT_FLOAT_EQ(setup().uiScale.load(), 900.0f / 1152.0f);
    EXPECT_EQ(editor->panelView()->getBounds(), juce::Rectangle<int>(0, 0, 900, 600));
}

TEST_F(Editor, ScaleGivesTheBaseSizeRoundedHalfToEven)
{
    const auto editor = open();
    struct Case
    {
        float scale;
        int width, height;
    };
    // The last three cases go beyond the limits 0.5 and 2. NaN compares false with both limits, so
    // an ordinary clamp would let it through; here it has to end at the smallest size.
    const Case cases[] = {
        {700.0f / 1152.0f, 700, 438}, // 437.5 rounds up to the even 438
        {0.75f, 864, 540},
        {5.0f, 2304, 1440},
        {0.0f, 576, 360},
        {std::numeric_limits<float>::quiet_NaN(), 576, 360},
    };
    for (const auto& c : cases)
    {
        editor->applyScale(c.scale);
        EXPECT_EQ(editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ(editor->getHeight(), c.height) << c.scale;
        EXPECT_EQ(setup().uiWidth.load(), c.width);
        // What is recorded is the scale of the resulting width, not the one asked for: a request
        // of 5 stores 2304 / 1152, which is 2.
        EXPECT_FLOAT_EQ(setup().uiScale.load(), static_cast<float>(c.width) / 1152.0f);
    }
}

TEST_F(Editor, FullScreenSizesAreNeverRecordedAndScalingLeavesFullScreen)
{
    ASSERT_TRUE(tavrotest::useScreen());
    juce::ResizableWindow window("Tavro", juce::Colours::black, false);
    const auto editor = open();
    // The window only borrows the editor, which stays owned by the unique_ptr. The second argument
    // makes the window fit the content's size.
    window.setContentNonOwned(editor.get(), true);
    window.setResizable(true, false);
    editor->setSize(1000, 625);
    ASSERT_EQ(setup().uiWidth.load(), 1000);

    window.setFullScreen(true);
    ASSERT_TRUE(window.isFullScreen());
    // This stands for the size a full screen window gives its content. The stored size must remain
    // the one from before, so that the next editor does not open as large as the screen.
    editor->setSize(1400, 900);
    EXPECT_EQ(setup().uiWidth.load(), 1000);
    EXPECT_EQ(setup().uiHeight.load(), 625);
    EXPECT_FLOAT_EQ(setup().uiScale.load(), 1000.0f / 1152.0f);

    // Full screen has to be left before the new size is set, or the size would not be recorded and
    // the last check would still find 1000.
    editor->applyScale(0.5f);
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_EQ(editor->getWidth(), 576);
    EXPECT_EQ(setup().uiWidth.load(), 576);
    // The window outlives the editor, so it lets go of its content first.
    window.clearContentComponent();
}

TEST_F(Editor, StartUrlStaysShortAndTheSnapshotCarriesTheSettings)
{
    // 64 KiB of the page's own settings: far past what a request line may
    // carry, so they travel with the snapshot, not in the address.
    const auto big = juce::String::repeatedString("x", 64 * 1024);
    // The joined text is a temporary that lives until the end of this statement, long enough for
    // the raw pointer to be parsed.
    storeUiSettings((R"js({"iface":"glyph","pluginIface":"keypad","notes":")js" + big + R"js("})js").toRawUTF8());
    const auto editor = open();

    // The port is not fixed, so only the start of the root is compared. The exact comparison of
    // the address then shows that nothing follows index.html, neither a query nor the settings.
    const auto url = editor->startUrl();
    const auto root = editor->panelView()->getResourceProviderRoot();
    ASSERT_TRUE(root.startsWith("http://127.0.0.1:")) << root;
    EXPECT_EQ(url, root + "index.html");

    const auto settings = editor->pageSettings();
    EXPECT_EQ(settings.getProperty("iface", {}), juce::var("glyph"));
    EXPECT_EQ(settings.getProperty("notes", {}).toString(), big);
    // The stored file has this key, but the settings handed to the page leave it out.
    EXPECT_FALSE(settings.hasProperty("pluginIface"));
}

TEST_F(Editor, OptionsServeThePageAndTakeNotes)
{
    const auto editor = open();
    const auto options = editor->makeOptions();
    EXPECT_TRUE(options.isNativeIntegrationEnabled());
    EXPECT_TRUE(options.keepsPageLoadedWhenBrowserIsHidden());
    for (const auto name : marrow::nativeFunctionNames)
        EXPECT_EQ(options.getNativeFunctions().count(name), 1u) << name;
    EXPECT_EQ(options.getNativeFunctions().size(), marrow::nativeFunctionNames.size()) << "no function beyond the list";

    const auto& provider = options.getResourceProvider();
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider("/index.html?ui=x").has_value());
    EXPECT_FALSE(provider("/app.js").has_value());

    bool completed = false;
    testing::internal::CaptureStderr();
    options.getNativeFunctions().at("panelNote")({"hello"}, [&](juce::var result) { completed = result.isVoid(); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Marrow Works panel: hello\n");
    EXPECT_TRUE(completed);
}

TEST_F(Editor, FourRebuildRequestsGiveThreeRebuilds)
{
    const auto editor = open();
    // A size other than the default shows that a rebuilt view takes the editor's present bounds,
    // not those it opened with.
    editor->setSize(800, 500);

    for (int request = 1; request <= 4; ++request)
    {
        // A SafePointer turns null when its component is deleted. Comparing raw pointers could
        // miss a rebuild if the new view got the old address.
        juce::Component::SafePointer<juce::Component> before(editor->panelView());
        // The answer false keeps the web view from loading this address. The rebuild does not
        // happen in here, where the view being replaced is still running, but once messages are
        // pumped.
        EXPECT_FALSE(editor->panelView()->pageAboutToLoad(PanelView::processEndedUrl));
        ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return editor->rebuildRequests() == request; }));

        const bool rebuilt = before == nullptr;
        // Requests 1 to 3 replace the view. The fourth is still counted but leaves the existing
        // view in place, so a page that keeps failing cannot cause rebuilds without end.
        EXPECT_EQ(rebuilt, request <= OrvikEditor::maximumRebuilds) << "request " << request;
        ASSERT_NE(editor->panelView(), nullptr);
        EXPECT_EQ(editor->panelView()->getBounds(), editor->getLocalBounds());
        EXPECT_TRUE(editor->panelView()->isVisible());
        EXPECT_EQ(editor->panelView()->getParentComponent(), editor.get());
    }
}

TEST_F(Editor, OtherAddressesLoadAndRequestNoRebuild)
{
    const auto editor = open();
    juce::Component::SafePointer<juce::Component> panel(editor->panelView());
    EXPECT_TRUE(editor->panelView()->pageAboutToLoad(editor->startUrl()));
    // With text added, this is an address like others: it may load and asks for no rebuild.
    EXPECT_TRUE(editor->panelView()->pageAboutToLoad("mawo:webview-process-ended?again"));
    // A request would only show after messages have run, so the test waits before it concludes
    // that there was none.
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(editor->rebuildRequests(), 0);
    EXPECT_NE(panel, nullptr);
}

TEST_F(Editor, ARebuildRequestAfterTheEditorIsGoneIsDropped)
{
    auto editor = open();
    // No messages are pumped between this call and the reset, so the request is still waiting when
    // its editor is destroyed.
    editor->panelView()->pageAboutToLoad(PanelView::processEndedUrl);
    editor.reset();

    // A new editor, quite possibly at the same address, must not receive the
    // old editor's request.
    const auto next = open();
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(next->rebuildRequests(), 0);
}

// The web view gives up on a page its server did not answer; the editor then
// loads it again a second later, once for any number of failures reported
// meanwhile, and not at all for a view that is about to be rebuilt.
TEST_F(Editor, AFailedLoadIsTriedAgain)
{
    const auto editor = open();
    // The plain pointer stays good for the later calls because a reload keeps the view; only a
    // rebuild replaces it.
    auto* view = editor->panelView();
    EXPECT_FALSE(view->pageLoadHadNetworkError("Could not connect: Connection refused")) << "no error page";
    view->pageLoadHadNetworkError("Could not connect: Connection refused");
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return editor->pageReloads() == 1; }));
    // The wait is longer than one reload delay, so a second reload caused by the second failure
    // would have happened by now.
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(OrvikEditor::reloadDelayMs + 500));
    EXPECT_EQ(editor->pageReloads(), 1);

    // After the reload has been made, a new failure has to be able to start another.
    view->pageLoadHadNetworkError("Connection terminated unexpectedly");
    EXPECT_TRUE(tavrotest::pumpMessagesUntil([&] { return editor->pageReloads() == 2; }));

    const auto rebuilding = open();
    // The order matters: the rebuild is already waiting when the failure arrives, so the failure
    // must not schedule a reload for a view about to be replaced.
    rebuilding->panelView()->pageAboutToLoad(PanelView::processEndedUrl);
    rebuilding->panelView()->pageLoadHadNetworkError("Load request cancelled");
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(OrvikEditor::reloadDelayMs + 500));
    EXPECT_EQ(rebuilding->rebuildRequests(), 1);
    EXPECT_EQ(rebuilding->pageReloads(), 0);
}

// The editor's file exchange renders loops: "wav" starts a render, during
// which another command is "Busy", instead of answering "Can't render".
// Closing the editor stops the render without a dialog or an answer.
TEST_F(Editor, TheFileExchangeRendersLoops)
{
    auto editor = open();
    std::vector<juce::String> answers;
    const auto answer = [&answers](juce::var result) { answers.push_back(result["msg"].toString()); };
    editor->fileExchange().run(juce::Array<juce::var>{juce::var("wav"), juce::var(16)}, answer);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(answers.empty()) << answers.front();
    editor->fileExchange().run(juce::Array<juce::var>{juce::var("presetSave")}, answer);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "Busy");

    // The answer callback refers to the local vector, which would be destroyed before the editor
    // at the end of the test. Closing the editor here stops the render while the vector still
    // exists.
    editor.reset();
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(answers.size(), 1u);
}
