#pragma once

#include "library/ScriptedDialogs.h"
#include "processor/ProcessorRig.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"
#include "support/TemporaryHome.h"

#include "library/FileExchange.h"
#include "library/KitFolder.h"
#include "library/KitLibrary.h"
#include "library/SampleLibrary.h"
#include "panel/NativeFunctions.h"
#include "panel/PanelSide.h"
#include "panel/UiSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace paneltest
{
// The page's arguments as the bridge hands them over.
inline juce::Array<juce::var> toArray(const std::vector<juce::var>& args)
{
    return juce::Array<juce::var>(args.data(), static_cast<int>(args.size()));
}

// The side of the page as the native functions see it, recording what they
// ask of the editor; its file and kit dialogs are answered by the test.
class RecordingSide : public marrow::PanelSide
{
public:
    RecordingSide(marrow::OrvikProcessor& processor, std::shared_ptr<librarytest::DialogLog> log)
        : exchange(processor, std::make_unique<librarytest::ScriptedDialogs>(log)),
          kits(std::make_unique<librarytest::ScriptedDialogs>(log)),
          samples(std::make_unique<librarytest::ScriptedDialogs>(log)),
          settings(marrow::makePageSettings())
    {}

    double zoom() const override { return zoomValue; }
    juce::var pageSettings() const override { return settings; }
    void refreshPageSettings() override { settings = marrow::makePageSettings(); }
    void applyScale(float scale) override { scales.push_back(scale); }
    void reloadPage() override { ++reloads; }
    bool dragFileOut(const juce::File& file) override
    {
        dragged.push_back(file);
        draggedBytes.emplace_back();
        file.loadFileAsData(draggedBytes.back());
        return dragStarts;
    }
    marrow::FileExchange& fileExchange() override { return exchange; }
    marrow::KitLibrary& kitLibrary() override { return kits; }
    marrow::SampleLibrary& sampleLibrary() override { return samples; }
    const marrow::PanelServices& services() const override { return program; }

    // What the test gives this side of the program around it.
    marrow::PanelServices program;
    double zoomValue = 1.0;
    bool dragStarts = true;
    std::vector<float> scales;
    int reloads = 0;
    std::vector<juce::File> dragged;
    std::vector<juce::MemoryBlock> draggedBytes;

private:
    marrow::FileExchange exchange;
    marrow::KitLibrary kits;
    marrow::SampleLibrary samples;
    juce::var settings;
};

// The standalone program as a recording fake.
struct RecordingHost : marrow::StandaloneHost
{
    bool isAvailable() const override { return available; }
    void showAudioSettings() override { calls.add("audio"); }
    void saveStateToFile() override { calls.add("save"); }
    void loadStateFromFile() override { calls.add("load"); }
    juce::Result saveOnQuit() override
    {
        calls.add("saveOnQuit");
        return juce::Result::ok();
    }
    AudioOutput audioOutput() override { return output; }

    bool available = true;
    AudioOutput output = AudioOutput::running;
    juce::StringArray calls;
};

// Counts the notices that tell a host its saved state changed (not its
// parameters).
struct StateChangeNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged ? 1 : 0;
    }
    int count = 0;
};

// An update checker with a result the test sets.
struct FixedUpdates : marrow::UpdateSource
{
    int resultGeneration() const override { return generation; }
    juce::String newerVersion() const override { return version; }
    void openReleasePage() override { ++opened; }

    int generation = 0;
    juce::String version;
    int opened = 0;
};

// A real processor (prepared at 48 kHz, its user kits in a folder of the
// test's own, settings files in a temporary home) with the real native
// function table bound to a recording side.
struct NativeRig
{
    explicit NativeRig(marrow::OrvikProcessor::Instance instance = marrow::OrvikProcessor::Instance::privateCopy)
        : rig(48000.0, 2, 512, instance)
    {
        marrow::useKitFolder(*rig, kitFolder.folder);
    }

    marrow::OrvikProcessor& processor() { return *rig; }

    // Calls a function and returns what its completion received; fails the
    // test unless the completion ran exactly once before the call returned.
    juce::var call(const std::string& name, const std::vector<juce::var>& args = {})
    {
        int completions = 0;
        juce::var result;
        function(name)(toArray(args), [&](juce::var value) {
            ++completions;
            result = std::move(value);
        });
        EXPECT_EQ(completions, 1) << name;
        return result;
    }

    // Calls a function whose completion may come later; the returned holder
    // fills when it does.
    std::shared_ptr<std::optional<juce::var>> callLater(const std::string& name, const std::vector<juce::var>& args)
    {
        auto answer = std::make_shared<std::optional<juce::var>>();
        function(name)(toArray(args), [answer](juce::var value) {
            EXPECT_FALSE(answer->has_value()) << "a second completion";
            *answer = std::move(value);
        });
        return answer;
    }

    const marrow::NativeFunction& function(const std::string& name)
    {
        const auto& functions = table.getNativeFunctions();
        const auto found = functions.find(name);
        EXPECT_NE(found, functions.end()) << name;
        return found->second;
    }

    // Runs posted messages for a moment.
    static void pump(std::chrono::milliseconds time = std::chrono::milliseconds(50))
    {
        tavrotest::pumpMessagesUntil([] { return false; }, time);
    }

    float plain(const juce::String& id)
    {
        auto* parameter = processor().parameters().getParameter(id);
        EXPECT_NE(parameter, nullptr) << id;
        return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : -1.0f;
    }

    void setPlain(const juce::String& id, float value)
    {
        auto* parameter = processor().parameters().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    tavrotest::TemporaryHome home;
    tavrotest::TempFolder kitFolder;
    proctest::ProcessorRig rig;
    std::shared_ptr<librarytest::DialogLog> dialogs = std::make_shared<librarytest::DialogLog>();
    RecordingSide side{*rig, dialogs};
    marrow::BridgeOptions table = marrow::withNativeFunctions({}, *rig, side);
};
} // namespace paneltest
