/*
 * Checks what saveOnQuit leaves on disk when the program ends, using a real standalone host and
 * processor. The fixture first writes an application settings file, startHost builds the host on
 * it, and a test may then open an editor or change the session before it saves. The processor's
 * state goes into the application settings as filterState and the editor's size into the separate
 * UI settings, whose startLast decides whether the state is kept. Results are read back through
 * new objects, so values held only in memory do not count. The last two tests cover a stored state
 * that was refused at start, which has to be put aside before the quit-time save replaces it.
 */
#include "app/QuitSave.h"

#include "app/AppSettings.h"
#include "app/SessionWindow.h"
#include "common/SettingsFile.h"
#include "panel/UiSettings.h"
#include "processor/OrvikProcessor.h"
#include "processor/ProcessorRig.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace
{
// A standalone host like the program's, on an application settings file in a
// temporary home that already holds a device set-up, a window position and a
// stale state.
class QuitSave : public ::testing::Test
{
protected:
    // Runs after home is constructed, so the options already point into the temporary home. The
    // values are written to disk here because the tests compare the file before and after the
    // save.
    void SetUp() override
    {
        settings = std::make_unique<juce::PropertiesFile>(marrow::applicationSettingsOptions("Tavro"));
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("deviceType", "ALSA");
        setup.setAttribute("audioOutputDeviceName", "no such device");
        settings->setValue("audioSetup", &setup);
        settings->setValue("windowX", 120);
        settings->setValue("windowY", 80);
        // Not a state the host can decode, so a test can tell an untouched value from one that the
        // save has stored.
        settings->setValue("filterState", "stale");
        // The options forbid JUCE to save the file itself, so it reaches the disk through
        // saveSettingsFile.
        ASSERT_TRUE(marrow::saveSettingsFile(*settings, marrow::maximumApplicationSettingsBytes).wasOk());
    }

    // The order matters: the editor refers to the host's processor, and the host holds a plain
    // pointer to settings, so each goes before what it uses.
    void TearDown() override
    {
        editor.reset();
        host.reset();
        settings.reset();
    }

    // Building the holder also hands a stored filterState to the processor, so whatever a test
    // wants loaded at start must be in the settings before this call. With nullptr the host runs
    // without settings.
    void startHost(juce::PropertySet* hostSettings)
    {
        // The first false leaves the ownership of the settings with the fixture; a holder that
        // owned them would delete what the unique_ptr deletes again. The last one keeps MIDI
        // devices from being opened automatically.
        host = std::make_unique<juce::StandalonePluginHolder>(hostSettings, false, juce::String(), nullptr,
                                                              juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                              false);
        ASSERT_NE(host->processor, nullptr);
    }

    // Needs startHost first. The caller owns the editor that createEditorIfNeeded returns, while
    // the processor remembers it as its active editor, so its size can be reached from the host
    // alone.
    void openEditor(int width, int height)
    {
        editor.reset(host->processor->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->setSize(width, height);
    }

    // Needs a running host. A processor of another type would throw std::bad_cast here instead of
    // giving a bad reference.
    marrow::OrvikProcessor& processor() { return dynamic_cast<marrow::OrvikProcessor&>(*host->processor); }

    // The application settings as the next start reads them.
    static std::unique_ptr<juce::PropertiesFile> onDisk()
    {
        return std::make_unique<juce::PropertiesFile>(marrow::applicationSettingsOptions("Tavro"));
    }

    // Declared first and so destroyed last: the temporary home outlasts the objects whose files
    // lie in it.
    tavrotest::TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandalonePluginHolder> host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

// The file holds a filterState from SetUp, so its absence afterwards shows that the save removes
// an old state and does not merely skip writing a new one.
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

// A missing startLast, true and even the number 0 all keep the state; the test above shows that a
// JSON false drops it.
TEST_F(QuitSave, WithStartLastTheCurrentStateIsStoredAtOnce)
{
    for (const char* ui : {"{}", R"({"startLast":true})", R"({"startLast":0})"})
    {
        marrow::writeUiSettings(juce::JSON::parse(ui));
        // Puts the old value back, so that the state stored in one round cannot pass for the
        // result of the next.
        settings->setValue("filterState", "stale");
        startHost(settings.get());
        // Changed after the start, so 133 can be found on disk only if the save asks the processor
        // for its current state.
        processor().editSettings([](marrow::SequencerSettings& settings) { settings.bpm = 133.0; });
        marrow::saveOnQuit(host.get());

        const auto saved = onDisk();
        EXPECT_TRUE(saved->containsKey("audioSetup")) << ui;
        juce::MemoryBlock state;
        ASSERT_TRUE(state.fromBase64Encoding(saved->getValue("filterState"))) << ui;

        // Loads the stored state into a second processor, which shows that it can be restored and
        // not only that something was written.
        marrow::OrvikProcessor next(processor().sampleSet());
        next.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_DOUBLE_EQ(next.settingsCopy().bpm, 133.0) << ui;
        host.reset();
    }
}

// User-interface settings that cannot be read (an older Tavro could store a
// member without a name, which its own reader then refused) may have held
// the user's "off": the state is not stored, and the new file keeps it off.
TEST_F(QuitSave, UiSettingsThatCannotBeReadNeverStoreTheState)
{
    // Each text fails at another stage: JSON with an empty member name inside good XML, JSON that
    // is an array and not an object, and XML that breaks off.
    const char* const refused[] = {
        R"(<PROPERTIES><VALUE name="ui" val="{&quot;&quot;: 1, &quot;startLast&quot;: false}"/></PROPERTIES>)",
        R"(<PROPERTIES><VALUE name="ui" val="[1]"/></PROPERTIES>)",
        "<PROPERTIES><VALUE name=",
    };
    for (const auto* text : refused)
    {
        const auto file = marrow::uiSettingsFile();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text));
        settings->setValue("filterState", "stale");
        startHost(settings.get());
        openEditor(1000, 625);
        // Keeps the messages of the save out of the test's output; their text is not checked here.
        // The capture has to be ended in each round, as GoogleTest allows only one at a time.
        testing::internal::CaptureStderr();
        marrow::saveOnQuit(host.get());
        testing::internal::GetCapturedStderr();

        EXPECT_FALSE(onDisk()->containsKey("filterState")) << text;
        // The new settings hold the "off" and the editor's size and nothing else: no other member
        // is taken over from the refused text.
        EXPECT_EQ(juce::JSON::toString(marrow::readUiSettings(), true),
                  R"({"startLast": false, "winW": 1000, "winH": 625})")
            << text;
        EXPECT_EQ(file.getSiblingFile("UI.settings.damaged").loadFileAsString(), text);
        editor.reset();
        host.reset();
        // The .damaged file stays, so the later rounds also show that a newly refused text takes
        // the place of an earlier one.
        file.deleteFile();
    }
}

// A full disk (here a file size limit): both files stay as they were, and
// standard error and the result say so.
TEST_F(QuitSave, AFullDiskKeepsTheOldFilesAndSaysSo)
{
    // A width of 900 differs from the editor's 1000, so the save has a real change to make in this
    // file too.
    marrow::writeUiSettings(juce::JSON::parse(R"({"iface":"glyph","winW":900})"));
    startHost(settings.get());
    openEditor(1000, 625);
    processor().editSettings([](marrow::SequencerSettings& settings) { settings.bpm = 133.0; });
    const auto uiBefore = marrow::uiSettingsFile().loadFileAsString();
    const auto appBefore = settings->getFile().loadFileAsString();

    // GoogleTest's own capture goes through a temporary file, which a file size limit would hit as
    // well; a pipe is not a file that grows.
    tavrotest::StderrPipe errors;
    juce::Result result = juce::Result::ok();
    {
        // Lives only in this block, so the limit is gone before the checks and before the second
        // save below.
        const tavrotest::FileSizeLimit full(64);
        result = marrow::saveOnQuit(host.get());
    }
    const auto said = errors.take();

    EXPECT_TRUE(result.failed());
    EXPECT_EQ(marrow::uiSettingsFile().loadFileAsString(), uiBefore);
    EXPECT_EQ(settings->getFile().loadFileAsString(), appBefore);
    // A line is expected for both files, so a failure to write one must not keep the save from
    // trying the other.
    for (const auto& file : {marrow::uiSettingsFile(), settings->getFile()})
    {
        const auto line = "Tavro: " + file.getFullPathName().toStdString()
                          + " could not be written (File too large); the previous file is kept";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.tmp").size(), 0)
            << "no temporary file is left";
    }

    // With room again, the next save stores everything.
    EXPECT_TRUE(marrow::saveOnQuit(host.get()).wasOk());
    EXPECT_EQ(static_cast<int>(marrow::readUiSettings()["winW"]), 1000);
    EXPECT_TRUE(onDisk()->containsKey("filterState"));
}

// Settings hold the user's sessions and choices: only the user may read them.
TEST_F(QuitSave, SettingsFilesAreTheUsersAlone)
{
    startHost(settings.get());
    // Without an open editor the save would create no UI settings file, and there would be no mode
    // to check.
    openEditor(1000, 625);
    ASSERT_TRUE(marrow::saveOnQuit(host.get()).wasOk());
    for (const auto& file : {marrow::uiSettingsFile(), settings->getFile()})
    {
        struct stat status
        {};
        ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &status), 0) << file.getFullPathName();
        EXPECT_EQ(status.st_mode & 0777, 0600u) << file.getFullPathName();
    }
}

// The page's own members stay as they are: winW changes from 1 to 1000 in its place, and winH,
// which was missing, is added at the end. The comparison is by text, so it covers the order too.
TEST_F(QuitSave, TheEditorSizeGoesIntoTheUiSettingsBesideThePagesOwn)
{
    marrow::writeUiSettings(juce::JSON::parse(R"({"iface":"glyph","winW":1,"own":{"a":1}})"));
    startHost(settings.get());
    openEditor(1000, 625);
    marrow::saveOnQuit(host.get());

    EXPECT_EQ(juce::JSON::toString(marrow::readUiSettings(), true),
              R"({"iface": "glyph", "winW": 1000, "own": {"a": 1}, "winH": 625})");
}

// The missing UI settings count as startLast being on, so the state is stored although no UI
// settings file is created.
TEST_F(QuitSave, WithoutAnEditorTheUiSettingsAreLeftAlone)
{
    startHost(settings.get());
    marrow::saveOnQuit(host.get());
    EXPECT_FALSE(marrow::uiSettingsFile().exists());
    EXPECT_TRUE(onDisk()->containsKey("filterState"));
}

// An open editor would normally have its size saved, but without host settings not even the UI
// settings are written. A null host is accepted too, and the file from SetUp keeps its old state.
TEST_F(QuitSave, AHostWithoutSettingsSavesNothing)
{
    startHost(nullptr);
    openEditor(1000, 625);
    marrow::saveOnQuit(host.get());
    marrow::saveOnQuit(nullptr);
    EXPECT_FALSE(marrow::uiSettingsFile().exists());
    EXPECT_EQ(onDisk()->getValue("filterState"), "stale");
}

// A state the processor refuses at start (here one made by a newer version)
// is kept aside before anything can be saved over it; the quit-time save then
// stores the session as usual, and the refused state is still there to go
// back to.
TEST_F(QuitSave, AStateRefusedAtStartSurvivesTheQuit)
{
    // Made from a real state, so that only the version differs: the block is turned into XML, its
    // version set to 99, and then packed and encoded again in the form the host reads.
    juce::String newerState;
    {
        marrow::OrvikProcessor maker(proctest::embeddedSamples());
        maker.editSettings([](marrow::SequencerSettings& settings) { settings.bpm = 97.0; });
        juce::MemoryBlock block;
        maker.getStateInformation(block);
        auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
        ASSERT_NE(xml, nullptr);
        xml->setAttribute("version", 99);
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
        newerState = block.toBase64Encoding();
    }
    // Has to be stored before startHost, which loads it, and also saved, because
    // keepRefusedStateAside works on the file and not on this object.
    settings->setValue("filterState", newerState);
    ASSERT_TRUE(marrow::saveSettingsFile(*settings, marrow::maximumApplicationSettingsBytes).wasOk());
    const auto file = settings->getFile();

    startHost(settings.get());
    ASSERT_TRUE(processor().lastStateWasRefused());
    // 97 is the tempo inside the refused state, so the processor must not have taken over that
    // part of it either.
    EXPECT_NE(processor().settingsCopy().bpm, 97.0);

    std::ostringstream log;
    const bool refused = marrow::storedStateWasRefused(*settings, processor().lastStateWasRefused());
    // Has to run before saveOnQuit, which replaces filterState in the same file; after that the
    // refused state could no longer be copied.
    ASSERT_TRUE(marrow::keepRefusedStateAside(file, refused, log));
    EXPECT_NE(log.str().find("could not be read"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("kept the file as Tavro.settings.damaged"), std::string::npos) << log.str();

    processor().editSettings([](marrow::SequencerSettings& settings) { settings.bpm = 141.0; });
    marrow::saveOnQuit(host.get());
    EXPECT_NE(onDisk()->getValue("filterState"), newerState) << "the session was saved";

    // The copy is opened as a settings file of its own. The same options forbid JUCE to save it,
    // so reading it here does not change it.
    juce::PropertiesFile::Options options = marrow::applicationSettingsOptions("Tavro");
    juce::PropertiesFile aside(file.getSiblingFile("Tavro.settings.damaged"), options);
    EXPECT_EQ(aside.getValue("filterState"), newerState) << "the refused state is not lost";
    struct stat status
    {};
    ASSERT_EQ(::stat(aside.getFile().getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the copy is the user's alone";
    // The whole file was kept, not just the state in it.
    EXPECT_TRUE(aside.containsKey("audioSetup"));
}

// Which stored states count as refused at start: one the host cannot decode
// (it then hands nothing over) and one the processor refused; no state, or
// one that was read, leaves nothing to keep aside.
TEST(StoredState, RefusedMeansUndecodableOrRefusedByTheProcessor)
{
    juce::MemoryBlock block;
    marrow::OrvikProcessor(proctest::embeddedSamples()).getStateInformation(block);
    // The cases below point into this string's text, so it has to outlive them.
    const auto readable = block.toBase64Encoding();
    struct Case
    {
        const char* what;
        const char* stored; // nullptr: none
        bool processorRefusedIt;
        bool refused;
    };
    // JUCE encodes a block as its byte count, a dot and the data, so "0." decodes without error
    // but to no bytes, and still counts as refused. The last two rows store the same state and
    // differ only in the processor's verdict.
    const Case cases[] = {
        {"none", nullptr, false, false},
        {"empty", "", false, false},
        {"not in the host's encoding", "stale", false, true},
        {"an empty block", "0.", false, true},
        {"read by the processor", readable.toRawUTF8(), false, false},
        {"refused by the processor", readable.toRawUTF8(), true, true},
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        // A null entry leaves the key out altogether.
        if (c.stored != nullptr)
            settings.setValue("filterState", juce::String(c.stored));
        EXPECT_EQ(marrow::storedStateWasRefused(settings, c.processorRefusedIt), c.refused) << c.what;
    }

    tavrotest::TemporaryHome home;
    const auto file = home.config().getChildFile("Tavro.settings");
    ASSERT_TRUE(file.create());
    std::ostringstream log;
    // With nothing refused the file stays where it is: the call returns false, logs nothing and
    // makes no copy, even though the file exists.
    EXPECT_FALSE(marrow::keepRefusedStateAside(file, false, log));
    EXPECT_TRUE(log.str().empty());
    EXPECT_FALSE(file.getSiblingFile("Tavro.settings.damaged").exists());
}
