#include "app/QuitSave.h"

#include "app/AppSettings.h"
#include "app/SessionWindow.h"
#include "panel/UiSettings.h"
#include "processor/OrvikProcessor.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// A standalone host like the program's, on an application settings file in a
// temporary home that already holds a device set-up, a window position and a
// stale state.
class QuitSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = std::make_unique<juce::PropertiesFile>(marrow::applicationSettingsOptions("Tavro"));
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("deviceType", "ALSA");
        setup.setAttribute("audioOutputDeviceName", "no such device");
        settings->setValue("audioSetup", &setup);
        settings->setValue("windowX", 120);
        settings->setValue("windowY", 80);
        settings->setValue("filterState", "stale");
        ASSERT_TRUE(settings->save());
    }

    void TearDown() override
    {
        editor.reset();
        host.reset();
        settings.reset();
    }

    void startHost(juce::PropertySet* hostSettings)
    {
        host = std::make_unique<juce::StandalonePluginHolder>(hostSettings, false, juce::String(), nullptr,
                                                              juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                              false);
        ASSERT_NE(host->processor, nullptr);
    }

    void openEditor(int width, int height)
    {
        editor.reset(host->processor->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->setSize(width, height);
    }

    marrow::OrvikProcessor& processor() { return dynamic_cast<marrow::OrvikProcessor&>(*host->processor); }

    // The application settings as the next start reads them.
    static std::unique_ptr<juce::PropertiesFile> onDisk()
    {
        return std::make_unique<juce::PropertiesFile>(marrow::applicationSettingsOptions("Tavro"));
    }

    tavrotest::TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandalonePluginHolder> host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F(QuitSave, WithoutStartLastTheStateIsDroppedAndTheRestKept)
{
    marrow::writeUiSettings(juce::JSON::parse(R"({"startLast":false})"));
    startHost(settings.get());
    marrow::saveOnQuit(host.get());

    const auto saved = onDisk();
    EXPECT_FALSE(saved->containsKey("filterState"));
    EXPECT_TRUE(saved->containsKey("audioSetup"));
    EXPECT_EQ(saved->getIntValue("windowX"), 120);
    EXPECT_EQ(saved->getIntValue("windowY"), 80);
}

TEST_F(QuitSave, WithStartLastTheCurrentStateIsStoredAtOnce)
{
    for (const char* ui : {"{}", R"({"startLast":true})", R"({"startLast":0})"})
    {
        marrow::writeUiSettings(juce::JSON::parse(ui));
        settings->setValue("filterState", "stale");
        startHost(settings.get());
        processor().editPattern([](marrow::Pattern& pattern) { pattern.bpm = 133.0; });
        marrow::saveOnQuit(host.get());

        const auto saved = onDisk();
        EXPECT_TRUE(saved->containsKey("audioSetup")) << ui;
        juce::MemoryBlock state;
        ASSERT_TRUE(state.fromBase64Encoding(saved->getValue("filterState"))) << ui;

        marrow::OrvikProcessor next(processor().sampleSet());
        next.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_DOUBLE_EQ(next.patternCopy().bpm, 133.0) << ui;
        host.reset();
    }
}

TEST_F(QuitSave, TheEditorSizeGoesIntoTheUiSettingsBesideThePagesOwn)
{
    marrow::writeUiSettings(juce::JSON::parse(R"({"iface":"glyph","winW":1,"own":{"a":1}})"));
    startHost(settings.get());
    openEditor(1000, 625);
    marrow::saveOnQuit(host.get());

    EXPECT_EQ(juce::JSON::toString(marrow::readUiSettings(), true),
              R"({"iface": "glyph", "winW": 1000, "own": {"a": 1}, "winH": 625})");
}

TEST_F(QuitSave, WithoutAnEditorTheUiSettingsAreLeftAlone)
{
    startHost(settings.get());
    marrow::saveOnQuit(host.get());
    EXPECT_FALSE(marrow::uiSettingsFile().exists());
    EXPECT_TRUE(onDisk()->containsKey("filterState"));
}

TEST_F(QuitSave, AHostWithoutSettingsSavesNothing)
{
    startHost(nullptr);
    openEditor(1000, 625);
    marrow::saveOnQuit(host.get());
    marrow::saveOnQuit(nullptr);
    EXPECT_FALSE(marrow::uiSettingsFile().exists());
    EXPECT_EQ(onDisk()->getValue("filterState"), "stale");
}
