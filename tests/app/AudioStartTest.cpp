/*
 * Tests the start of audio, in which the saved device set-up is withheld while the host is built
 * and the devices are opened afterwards. A fake device type with an open counter replaces the real
 * ones, so the tests can tell how often a device was opened without touching sound hardware. The
 * first tests check the withholding and the set-up that opens nothing. The last one runs the later
 * opening step and looks at which device results and what would be saved.
 */
#include "app/AudioStart.h"
#include "processor/OrvikProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// A device type with one output device, "Fake out", counting the devices it
// opens; it stands for whatever JUCE's default device would be.
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice(int& openCount) : juce::AudioIODevice("Fake out", "Fake"), opens(openCount) {}

    juce::StringArray getOutputChannelNames() override { return {"left", "right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256}; }
    int getDefaultBufferSize() override { return 256; }
    // Counts every call, including a repeated one. The empty string returned is JUCE's sign of
    // success.
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        ++opens;
        isOpenNow = true;
        return {};
    }
    void close() override { isOpenNow = false; }
    bool isOpen() override { return isOpenNow; }
    // The callback is dropped, so no audio block is ever requested from it.
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // As a bit mask, 3 is binary 11: both output channels are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int& opens;
    bool isOpenNow = false;
};

class FakeType final : public juce::AudioIODeviceType
{
public:
    explicit FakeType(int& openCount) : juce::AudioIODeviceType("Fake"), opens(openCount) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray("Fake out");
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        // JUCE takes -1 as not found; with no inputs on offer, that is the answer for every input
        // query.
        return device != nullptr && !asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the new device. An unknown name yields null, so a set-up naming another
    // device cannot open this one by accident.
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override
    {
        return output == "Fake out" ? new FakeDevice(opens) : nullptr;
    }

private:
    int& opens;
};

// A device manager whose only own device type is the fake one (JUCE adds its
// default types only to an empty list).
struct Devices
{
    Devices() { manager.addAudioDeviceType(std::make_unique<FakeType>(opens)); }
    // Declared before the manager and so destroyed after it: the type and devices the manager owns
    // hold a reference to this counter.
    int opens = 0;
    juce::AudioDeviceManager manager;
};

// No JACK server answers to this name.
void withoutJack()
{
    setenv("JACK_DEFAULT_SERVER", ("tavro-test-none-" + std::to_string(getpid())).c_str(), 1);
}

const char* const savedFake = R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake out"/>)";
} // namespace

TEST(HeldBackAudioSetup, TheSavedSetupIsAwayOnlyWhileTheHostIsBuilt)
{
    struct Case
    {
        const char* name;
        bool saved;
        bool takenBack; // false: the host's construction failed
    };
    // A failed construction is imitated by leaving the inner scope without calling takeBack(), so
    // restoring the settings is then left to the destructor.
    for (const Case c : {Case{"saved, taken back", true, true}, Case{"saved, construction failed", true, false},
                         Case{"nothing saved", false, true}})
    {
        SCOPED_TRACE(c.name);
        juce::PropertySet settings;
        settings.setValue("windowX", 10);
        if (c.saved)
            settings.setValue("audioSetup", savedFake);
        const auto before = settings.getAllProperties();

        // Declared outside the scope so that the returned set-up can be examined after its holder
        // is gone.
        std::unique_ptr<juce::XmlElement> returned;
        {
            marrow::HeldBackAudioSetup held(&settings);
            EXPECT_FALSE(settings.containsKey("audioSetup")) << "the host sees no saved set-up";
            EXPECT_EQ(settings.getValue("windowX"), "10");
            if (c.takenBack)
            {
                returned = held.takeBack();
                EXPECT_EQ(held.takeBack(), nullptr) << "only once";
            }
        }
        // The whole set is compared, which catches a lost or changed set-up as well as a key left
        // behind where nothing had been saved.
        EXPECT_EQ(settings.getAllProperties(), before);
        if (c.saved && c.takenBack)
        {
            ASSERT_NE(returned, nullptr);
            EXPECT_EQ(returned->getStringAttribute("deviceType"), "Fake");
        }
        else
        {
            EXPECT_EQ(returned, nullptr);
        }
    }
}

TEST(HeldBackAudioSetup, TheHostOpensNoDeviceWithTheSetupThatOpensNothing)
{
    Devices held;
    held.manager.initialise(0, 2, nullptr, true, {}, marrow::HeldBackAudioSetup::setupThatOpensNothing());
    EXPECT_EQ(held.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(held.opens, 0);

    // The control case: the same call without the special set-up does open a device, so the zero
    // above is due to that set-up and not to the fake type.
    Devices plain;
    plain.manager.initialise(0, 2, nullptr, true, {}, nullptr);
    EXPECT_NE(plain.manager.getCurrentAudioDevice(), nullptr) << "without it the default device opens";
}

TEST(AudioStart, WithoutJackTheSavedSetupOrTheDefaultDeviceOpens)
{
    withoutJack();
    struct Case
    {
        const char* name;
        const char* saved;
    };
    for (const Case c :
         {Case{"saved set-up", savedFake}, Case{"nothing saved", nullptr},
          Case{"saved JACK set-up, no server", R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)"}})
    {
        SCOPED_TRACE(c.name);
        // A fresh manager per case starts the counter at zero.
        Devices devices;
        // Leaves no device open, as after the host's construction, so the single open counted
        // below belongs to openAudioDevices().
        devices.manager.initialise(0, 2, nullptr, true, {}, marrow::HeldBackAudioSetup::setupThatOpensNothing());
        marrow::OrvikProcessor processor(marrow::loadEmbeddedSampleSet());
        const auto saved = c.saved != nullptr ? juce::parseXML(c.saved) : nullptr;
        marrow::openAudioDevices(devices.manager, processor, 0, 2, saved.get());

        // Exactly one open also rules out starting the default device first and the saved one
        // after it.
        EXPECT_EQ(devices.opens, 1);
        ASSERT_NE(devices.manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ(devices.manager.getCurrentAudioDevice()->getName(), "Fake out");
        bool listed = false;
        for (auto* type : devices.manager.getAvailableDeviceTypes())
            listed = listed || type->getTypeName() == "JACK";
        EXPECT_TRUE(listed) << "JACK is in the list for the settings dialog";
        // Only a choice the user made (or a saved one) is saved again.
        EXPECT_EQ(devices.manager.createStateXml() != nullptr, c.saved != nullptr);
    }
}
