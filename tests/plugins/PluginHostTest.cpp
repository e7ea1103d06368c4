// A small plug-in host of the test's own (JUCE's AudioPluginFormatManager with
// LV2 and VST3 hosting) loads the built Tavro.lv2 and Tavro.vst3, restores the
// states the directly linked processor wrote (tavro-plugin-reference), plays
// the scenario's notes and must give back what the processor gave, sample
// for sample, on every bus. Then the state goes out of one instance and into
// a fresh one, which must play the same again.
#include "Scenario.h"
#include "support/ChildRun.h"

#include <algorithm>
#include <array>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
const juce::String lv2Uri = "https://marrowworks.com/plugins/tavro";

struct Format
{
    const char* name;
    juce::String (*location)();
};

juce::String lv2Location()
{
    return lv2Uri;
}

juce::String vst3Location()
{
    return TAVRO_VST3_BUNDLE;
}

const Format formats[] = {{"LV2", lv2Location}, {"VST3", vst3Location}};

// A folder of the test's own with the reference renderings in it.
struct References
{
    References()
    {
        folder.createDirectory();
        juce::ChildProcess reference;
        const juce::StringArray command{TAVRO_PLUGIN_REFERENCE, folder.getFullPathName()};
        if (!reference.start(command))
            return;
        const auto run = tavrotest::runToEnd(reference);
        output = run.output;
        ok = run.status == 0;
        std::printf("%s", output.toRawUTF8());
    }
    ~References() { folder.deleteRecursively(); }

    juce::MemoryBlock read(const juce::String& name) const
    {
        juce::MemoryBlock block;
        folder.getChildFile(name).loadFileAsData(block);
        return block;
    }

    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavro-plugin-ref", {});
    juce::String output;
    bool ok = false;
};

class PluginHost : public ::testing::TestWithParam<Format>
{
protected:
    static void SetUpTestSuite()
    {
        manager = std::make_unique<juce::AudioPluginFormatManager>();
        manager->addDefaultFormats();
        references = std::make_unique<References>();
    }
    static void TearDownTestSuite()
    {
        references.reset();
        manager.reset();
    }

    juce::AudioPluginFormat* format() const
    {
        for (auto* candidate : manager->getFormats())
            if (candidate->getName() == GetParam().name)
                return candidate;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate = plugintest::sampleRate,
                                                    int blockSize = plugintest::blockSize)
    {
        auto* pluginFormat = format();
        if (pluginFormat == nullptr)
            return nullptr;
        if (juce::String(GetParam().name) == "LV2")
            pluginFormat->searchPathsForPlugins(juce::FileSearchPath(TAVRO_LV2_FOLDER), false, false);
        juce::OwnedArray<juce::PluginDescription> found;
        const auto started = std::chrono::steady_clock::now();
        pluginFormat->findAllTypesForFile(found, GetParam().location());
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = manager->createPluginInstance(*found[0], sampleRate, blockSize, error);
        std::printf("%s: loaded in %.1f ms%s%s\n", GetParam().name,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
                    error.isEmpty() ? "" : ", error: ", error.toRawUTF8());
        description = *found[0];
        return instance;
    }

    // Plays the scenario; returns every channel of every block, channel after
    // channel per block, as the reference writes them. With `garbage`, every
    // channel holds huge values before each block instead of silence, as a
    // host's reused buffers may: the plug-in must write all of it.
    static juce::MemoryBlock play(juce::AudioPluginInstance& instance, double* microsecondsPerBlock = nullptr,
                                  bool garbage = false)
    {
        instance.prepareToPlay(plugintest::sampleRate, plugintest::blockSize);
        juce::AudioBuffer<float> buffer(
            std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), plugintest::blockSize);
        juce::MidiBuffer midi;
        juce::MemoryOutputStream out;
        std::chrono::steady_clock::duration spent{};
        for (int block = 0; block < plugintest::blockCount; ++block)
        {
            plugintest::fillBlock(midi, block);
            buffer.clear();
            if (garbage)
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    for (int frame = 0; frame < buffer.getNumSamples(); ++frame)
                        buffer.setSample(channel, frame, (frame & 1) != 0 ? 1.47e7f : -3.0e9f);
            const auto before = std::chrono::steady_clock::now();
            instance.processBlock(buffer, midi);
            spent += std::chrono::steady_clock::now() - before;
            for (int channel = 0; channel < instance.getTotalNumOutputChannels(); ++channel)
                out.write(buffer.getReadPointer(channel), sizeof(float) * plugintest::blockSize);
        }
        instance.releaseResources();
        if (microsecondsPerBlock != nullptr)
            *microsecondsPerBlock = std::chrono::duration<double, std::micro>(spent).count() / plugintest::blockCount;
        return out.getMemoryBlock();
    }

    // Index of the first float that differs, or -1 when both are the same.
    static long firstDifference(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        const auto* x = static_cast<const float*>(a.getData());
        const auto* y = static_cast<const float*>(b.getData());
        const auto n = std::min(a.getSize(), b.getSize()) / sizeof(float);
        for (std::size_t i = 0; i < n; ++i)
            if (x[i] != y[i])
                return static_cast<long>(i);
        return a.getSize() == b.getSize() ? -1 : static_cast<long>(n);
    }

    static float peak(const juce::MemoryBlock& block)
    {
        const auto* x = static_cast<const float*>(block.getData());
        float largest = 0.0f;
        for (std::size_t i = 0; i < block.getSize() / sizeof(float); ++i)
            largest = std::max(largest, std::abs(x[i]));
        return largest;
    }

    // JUCE's VST3 host turns controller messages into parameter changes that
    // reach the plug-in at the block's start (see Scenario.h).
    bool controllersAtBlockStart() const { return juce::String(GetParam().name) == "VST3"; }

    static void restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
    {
        instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    // A host keeps a plug-in's state in a document of its own format, with
    // the processor's state block inside: JUCE's VST3 host an XML element
    // "IComponent" holding the component's stream, JUCE's LV2 host a Turtle
    // text holding the plug-in's "StateString" property. This returns the
    // instance's current document with `processorState` put in place of the
    // block the plug-in wrote, the way a session saved by a host looks.
    juce::MemoryBlock hostStateWith(juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorState) const
    {
        juce::MemoryBlock document;
        instance.getStateInformation(document);
        const auto encoded = processorState.toBase64Encoding();
        if (juce::String(GetParam().name) == "VST3")
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary(document.getData(), static_cast<int>(document.getSize()));
            auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
            if (component == nullptr)
                return {};
            component->deleteAllTextElements();
            component->addTextElement(encoded);
            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary(*xml, result);
            return result;
        }
        auto text = document.toString();
        const int property = text.indexOf(lv2Uri + ":StateString>");
        const int open = property < 0 ? -1 : text.indexOfChar(property, '"');
        const int close = open < 0 ? -1 : text.indexOfChar(open + 1, '"');
        if (close < 0)
            return {};
        text = text.replaceSection(open + 1, close - open - 1, encoded);
        return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
    }

    // The processor's state XML inside the host's document (the reverse of
    // hostStateWith); nothing when the document holds none.
    std::unique_ptr<juce::XmlElement> processorStateIn(juce::AudioPluginInstance& instance) const
    {
        juce::MemoryBlock document;
        instance.getStateInformation(document);
        juce::String encoded;
        if (juce::String(GetParam().name) == "VST3")
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary(document.getData(), static_cast<int>(document.getSize()));
            if (auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr)
                encoded = component->getAllSubText().trim();
        }
        else
        {
            const auto text = document.toString();
            const int property = text.indexOf(lv2Uri + ":StateString>");
            const int open = property < 0 ? -1 : text.indexOfChar(property, '"');
            const int close = open < 0 ? -1 : text.indexOfChar(open + 1, '"');
            if (close > open)
                encoded = text.substring(open + 1, close);
        }
        juce::MemoryBlock block;
        if (encoded.isEmpty() || !block.fromBase64Encoding(encoded))
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    }

    static juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName(100) == name)
                return parameter;
        return nullptr;
    }

    static inline std::unique_ptr<juce::AudioPluginFormatManager> manager;
    static inline std::unique_ptr<References> references;
    juce::PluginDescription description;
};
} // namespace

TEST_P(PluginHost, DescribesTavro)
{
    ASSERT_TRUE(references->ok) << references->output;
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(description.name, "Tavro");
    EXPECT_EQ(description.manufacturerName, "Marrow Works");
    EXPECT_TRUE(description.isInstrument);
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_TRUE(instance->producesMidi());
    EXPECT_EQ(instance->getBusCount(true), 0);
    ASSERT_EQ(instance->getBusCount(false), 12);
    const char* names[] = {"Output", "BD", "SD", "LT", "MT", "HT", "RS", "CP", "CH", "OH", "CY", "RD"};
    for (int bus = 0; bus < 12; ++bus)
        EXPECT_EQ(instance->getBus(false, bus)->getName(), names[bus]) << bus;
    // The 124 parameters, each automatable by the host (the wrappers add a
    // bypass parameter, the VST3 wrapper also its MIDI controller ones).
    EXPECT_GE(instance->getParameters().size(), 124);
}

// The host restores a session holding the state the processor linked directly
// wrote, plays the notes and must give back exactly what that processor
// played; a session the host saves from it and restores into a fresh instance
// plays the same again.
TEST_P(PluginHost, PlaysWhatTheProcessorPlaysFromARestoredState)
{
    ASSERT_TRUE(references->ok) << references->output;
    const auto expected = references->read(plugintest::renderingName("mix", controllersAtBlockStart()));
    ASSERT_GT(peak(expected), 0.1f);
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const auto session = hostStateWith(*instance, references->read("mix.state"));
    ASSERT_GT(session.getSize(), 0u);
    restore(*instance, session);
    ASSERT_EQ(instance->getTotalNumOutputChannels(), 2);

    double hosted = 0.0;
    const auto played = play(*instance, &hosted);
    std::printf("%s: processBlock in the host %.2f us per block of %d\n", GetParam().name, hosted,
                plugintest::blockSize);
    EXPECT_EQ(firstDifference(played, expected), -1)
        << "peaks " << peak(played) << " and " << peak(expected) << "; sizes " << played.getSize() << " and "
        << expected.getSize() << "; first samples " << static_cast<const float*>(played.getData())[1] << " and "
        << static_cast<const float*>(expected.getData())[1];

    // Saved by the host, restored into a fresh instance: the same again.
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    instance.reset();
    auto fresh = load();
    ASSERT_NE(fresh, nullptr);
    restore(*fresh, saved);
    EXPECT_EQ(firstDifference(play(*fresh), expected), -1);
}

// A parameter the host changes (an LV2 control port, a VST3 parameter)
// reaches the plug-in with the next block: the state it then writes holds
// the value, in the parameter's own units.
TEST_P(PluginHost, HostChangesReachThePlugIn)
{
    struct Case
    {
        const char* name;
        const char* id;
        const char* text;
        double plainValue;
    };
    const Case cases[] = {
        {"BD Tune", "bd_c_tune", "90", 90.0},      {"Note Map", "note_map", "Drum Rack (36+)", 0.0},
        {"Mute Snare Drum", "mute_sd", "On", 1.0}, {"SN Distortion", "sd_c_dist_type", "BFZ", 3.0},
        {"CP Level", "hc_volume", "20", 20.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto instance = load();
        ASSERT_NE(instance, nullptr);
        auto* parameter = parameterNamed(*instance, c.name);
        ASSERT_NE(parameter, nullptr);
        instance->prepareToPlay(plugintest::sampleRate, plugintest::blockSize);
        const float value = parameter->getValueForText(c.text);
        parameter->setValueNotifyingHost(value);
        juce::AudioBuffer<float> buffer(instance->getTotalNumOutputChannels(), plugintest::blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 2; ++block)
            instance->processBlock(buffer, midi);
        instance->releaseResources();

        EXPECT_FLOAT_EQ(parameter->getValue(), value);
        const auto state = processorStateIn(*instance);
        ASSERT_NE(state, nullptr);
        const auto* saved = state->getChildByAttribute("id", c.id);
        ASSERT_NE(saved, nullptr);
        EXPECT_DOUBLE_EQ(saved->getDoubleAttribute("value"), c.plainValue);
    }
}

TEST_P(PluginHost, SeparateOutputsReachTheHostOnEveryBus)
{
    ASSERT_TRUE(references->ok) << references->output;
    const auto expected = references->read(plugintest::renderingName("buses", controllersAtBlockStart()));
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->enableAllBuses());
    ASSERT_EQ(instance->getTotalNumOutputChannels(), 24);
    const auto session = hostStateWith(*instance, references->read("buses.state"));
    ASSERT_GT(session.getSize(), 0u);
    restore(*instance, session);
    EXPECT_EQ(firstDifference(play(*instance), expected), -1);
}

// Each instrument is heard exactly once, wherever the host listens: with
// separate outputs off, or on with only the main pair routed (JUCE's hosts
// disable the other buses; its LV2 host leaves their optional ports
// unconnected), in the main mix; on with all 24 outputs routed, on its own
// bus, the main mix keeping only its effect returns. Buffers hold garbage
// before every block.
TEST_P(PluginHost, EachInstrumentIsHeardExactlyOnce)
{
    ASSERT_TRUE(references->ok) << references->output;
    struct Case
    {
        const char* name;
        bool separate;
        bool allOutputs;
    };
    const Case cases[] = {
        {"off, 2 outputs", false, false},
        {"off, 24 outputs", false, true},
        {"on, 2 outputs", true, false},
        {"on, 24 outputs", true, true},
    };
    std::array<float, 11> mixPeaks{};
    for (const auto& c : cases)
        for (int instrument = 0; instrument < 11; ++instrument)
        {
            SCOPED_TRACE(std::string(c.name) + ", instrument " + std::to_string(instrument));
            auto instance = load();
            ASSERT_NE(instance, nullptr);
            if (c.allOutputs)
                ASSERT_TRUE(instance->enableAllBuses());
            else
            {
                auto layout = instance->getBusesLayout();
                for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
                    layout.outputBuses.getReference(bus) = juce::AudioChannelSet::disabled();
                ASSERT_TRUE(instance->setBusesLayout(layout));
            }
            ASSERT_EQ(instance->getTotalNumOutputChannels(), c.allOutputs ? 24 : 2);
            restore(*instance, hostStateWith(*instance, references->read(c.separate ? "buses.state" : "mix.state")));

            // One note of the instrument (Drum Rack: 36 and up), then a second.
            instance->prepareToPlay(plugintest::sampleRate, plugintest::blockSize);
            juce::AudioBuffer<float> buffer(instance->getTotalNumOutputChannels(), plugintest::blockSize);
            std::vector<float> peaks(static_cast<std::size_t>(instance->getBusCount(false)), 0.0f);
            juce::MidiBuffer midi;
            for (int block = 0; block < 100; ++block)
            {
                midi.clear();
                if (block == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(10, 36 + instrument, static_cast<juce::uint8>(120)), 0);
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    for (int frame = 0; frame < buffer.getNumSamples(); ++frame)
                        buffer.setSample(channel, frame, (frame & 1) != 0 ? 1.47e7f : -3.0e9f);
                instance->processBlock(buffer, midi);
                for (int bus = 0; bus < instance->getBusCount(false); ++bus)
                    for (int channel = 0; channel < instance->getChannelCountOfBus(false, bus); ++channel)
                    {
                        const int index = instance->getChannelIndexInProcessBlockBuffer(false, bus, channel);
                        auto& peak = peaks[static_cast<std::size_t>(bus)];
                        peak = std::max(peak, buffer.getMagnitude(index, 0, buffer.getNumSamples()));
                    }
            }
            instance->releaseResources();

            const int own = 1 + instrument;
            const bool onItsBus = c.separate && c.allOutputs;
            if (!c.separate && !c.allOutputs)
                mixPeaks[static_cast<std::size_t>(instrument)] = peaks[0];
            const float heard = peaks[static_cast<std::size_t>(onItsBus ? own : 0)];
            EXPECT_GT(heard, 0.01f);
            EXPECT_LT(heard, 4.0f) << "nothing of the garbage is left";
            for (int bus = 1; bus < static_cast<int>(peaks.size()); ++bus)
                if (!(onItsBus && bus == own))
                    EXPECT_EQ(peaks[static_cast<std::size_t>(bus)], 0.0f) << "bus " << bus;
            // The session sends the open hat (instrument 8) fully to the
            // reverb, whose return is as loud as its dry hit.
            constexpr int sentToTheReverb = 8;
            if (onItsBus && instrument != sentToTheReverb)
                EXPECT_LT(peaks[0], mixPeaks[static_cast<std::size_t>(instrument)] * 0.5f)
                    << "only its effect returns stay in the mix";
            else if (!c.separate || !c.allOutputs)
                EXPECT_NEAR(peaks[0], mixPeaks[static_cast<std::size_t>(instrument)], 1e-6f) << "the whole mix";
        }
}

// A whole session in buffers full of garbage before every block: the same
// output as from silent buffers, on the main pair and on every bus.
TEST_P(PluginHost, BuffersFullOfGarbageChangeNothing)
{
    ASSERT_TRUE(references->ok) << references->output;
    const auto expected = references->read(plugintest::renderingName("buses", controllersAtBlockStart()));
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->enableAllBuses());
    restore(*instance, hostStateWith(*instance, references->read("buses.state")));
    EXPECT_EQ(firstDifference(play(*instance, nullptr, true), expected), -1);
}

namespace
{
// The host's side of the transport scenario: a play head the test moves
// block by block, cutting blocks where it loops as hosts cut their cycles.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(rolling);
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        info.setBarCount(static_cast<juce::int64>(std::floor(ppq / 4.0)));
        info.setTimeSignature(TimeSignature{4, 4});
        info.setTimeInSamples(frame);
        info.setTimeInSeconds(static_cast<double>(frame) / plugintest::syncSampleRate);
        return info;
    }

    double ppq = 0.0;
    double bpm = 140.0;
    bool rolling = true;
    double loopStart = 0.0;
    double loopEnd = -1.0;
    std::function<double(double)> tempoAt;
    juce::int64 frame = 0;
};

struct PlayedBlock
{
    juce::int64 frame;
    int frames;
    double ppq;
    double bpm;
    bool rolling;
};

struct TransportRun
{
    std::vector<PlayedBlock> blocks;
    std::vector<std::pair<juce::int64, int>> noteOns; // timeline frame, note
    float peakWhileRolling = 0.0f;
    float lastPeak = 0.0f; // of the last block
};

// Plays `frames` frames with the play head moving; notes leave in the
// instance's MIDI output.
void playTransport(juce::AudioPluginInstance& instance, ScriptedPlayHead& head, juce::int64 frames,
                   const std::function<int(int)>& blockSize, TransportRun& run)
{
    juce::AudioBuffer<float> buffer(instance.getTotalNumOutputChannels(), plugintest::syncLargestBlock);
    juce::MidiBuffer midi;
    const juce::int64 end = head.frame + frames;
    for (int n = 0; head.frame < end; ++n)
    {
        if (head.tempoAt)
            head.bpm = head.tempoAt(head.ppq);
        int size = static_cast<int>(std::min<juce::int64>(blockSize(n), end - head.frame));
        const double framesPerBeat = plugintest::syncSampleRate * 60.0 / head.bpm;
        const bool looping = head.rolling && head.loopEnd > head.loopStart && head.ppq < head.loopEnd;
        if (looping)
            size = std::max(
                1, std::min(size, static_cast<int>(std::ceil((head.loopEnd - head.ppq) * framesPerBeat - 1e-9))));
        run.blocks.push_back({head.frame, size, head.ppq, head.bpm, head.rolling});
        buffer.setSize(buffer.getNumChannels(), size, false, false, true);
        buffer.clear();
        midi.clear();
        instance.processBlock(buffer, midi);
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                run.noteOns.emplace_back(head.frame + metadata.samplePosition, metadata.getMessage().getNoteNumber());
        run.lastPeak = buffer.getMagnitude(0, 0, size);
        if (head.rolling)
            run.peakWhileRolling = std::max(run.peakWhileRolling, run.lastPeak);
        head.frame += size;
        if (!head.rolling)
            continue;
        head.ppq += size / framesPerBeat;
        if (looping && head.ppq >= head.loopEnd - 1e-9)
            head.ppq = head.loopStart + (head.ppq - head.loopEnd);
    }
}

// Where the notes must leave, from the blocks as the host played them: step k
// of a lane starts at (k + w for odd k) x its beats per step from ppq 0 (w =
// 2 x swing - 1 for swung rates) and sounds on the first frame at or after
// that (a step less than a frame before a block, on its first frame).
std::vector<std::pair<juce::int64, int>> expectedNotes(const std::vector<PlayedBlock>& blocks,
                                                       const std::vector<std::pair<int, int>>& laneNotes)
{
    constexpr double beatsPerStep[] = {1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0};
    std::vector<std::pair<juce::int64, int>> notes;
    for (const auto& lane : plugintest::syncLanes)
    {
        int note = -1;
        for (const auto& [slot, laneNote] : laneNotes)
            if (slot == lane.slot)
                note = laneNote;
        const double beats = beatsPerStep[lane.rate];
        const bool swung = lane.rate == 1 || lane.rate == 3 || lane.rate == 5;
        const double offset = swung ? 2.0 * plugintest::syncSwing - 1.0 : 0.0;
        for (const auto& block : blocks)
        {
            if (!block.rolling)
                continue;
            const double framesPerBeat = plugintest::syncSampleRate * 60.0 / block.bpm;
            for (auto k = std::max<juce::int64>(0, static_cast<juce::int64>(std::floor(block.ppq / beats)) - 2);; ++k)
            {
                double x =
                    ((static_cast<double>(k) + ((k & 1) != 0 ? offset : 0.0)) * beats - block.ppq) * framesPerBeat;
                if (x >= block.frames)
                    break;
                if (x <= -(1.0 - 1e-6))
                    continue;
                if (std::abs(x - std::round(x)) < 1e-6)
                    x = std::round(x);
                const auto frame = std::max<juce::int64>(0, static_cast<juce::int64>(std::ceil(x)));
                if (frame < block.frames && ((lane.steps >> (k % lane.length)) & 1u) != 0)
                    notes.emplace_back(block.frame + frame, note);
            }
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

std::vector<std::pair<int, int>> readLaneNotes(const juce::String& text)
{
    std::vector<std::pair<int, int>> notes;
    for (const auto& line : juce::StringArray::fromLines(text))
        if (const auto words = juce::StringArray::fromTokens(line, " ", ""); words.size() == 2)
            notes.emplace_back(words[0].getIntValue(), words[1].getIntValue());
    return notes;
}

struct TransportScenario
{
    const char* name;
    std::function<void(juce::AudioPluginInstance&, ScriptedPlayHead&, const std::function<int(int)>&, TransportRun&)>
        play;
};

constexpr juce::int64 barAt140 = 4 * 44100 * 60 / 140 + 1;

const TransportScenario transportScenarios[] = {
    {"rolling at 140 from bar 1", [](auto& instance, auto& head, const auto& size,
                                     auto& run) { playTransport(instance, head, 4 * barAt140, size, run); }},
    {"a locate to bar 5 beat 3",
     [](auto& instance, auto& head, const auto& size, auto& run) {
         playTransport(instance, head, barAt140 + 777, size, run);
         head.ppq = 18.0;
         playTransport(instance, head, 2 * barAt140, size, run);
     }},
    {"a loop over bars 2 and 3",
     [](auto& instance, auto& head, const auto& size, auto& run) {
         head.ppq = head.loopStart = 4.0;
         head.loopEnd = 12.0;
         playTransport(instance, head, 7 * barAt140, size, run);
     }},
    {"a tempo ramp from 120 to 150",
     [](auto& instance, auto& head, const auto& size, auto& run) {
         // Tempos a float holds exactly: LV2 hands the tempo over as one.
         head.tempoAt = [](double ppq) { return 120.0 + std::floor(30.0 * std::min(1.0, ppq / 32.0) * 8.0) / 8.0; };
         playTransport(instance, head, 9 * 4 * 22050, size, run);
     }},
};

const std::pair<const char*, std::function<int(int)>> transportBlockSizes[] = {
    {"64", [](int) { return 64; }},
    {"256", [](int) { return 256; }},
    {"1024", [](int) { return 1024; }},
    {"varying",
     [](int n) { return std::array<int, 7>{1, 17, 333, 1024, 64, 4096, 999}[static_cast<std::size_t>(n % 7)]; }},
};
} // namespace

// The plug-in follows the host's play head: every step of every lane leaves
// as a note on the frame its musical position has in the host's time line
// (once the host has compensated the latency the plug-in reports),
// through a locate, a loop and a tempo ramp, at any block size; when the host
// stops, nothing new starts and what sounded dies away.
TEST_P(PluginHost, FollowsTheHostsTransportToTheFrame)
{
    ASSERT_TRUE(references->ok) << references->output;
    const auto laneNotes = readLaneNotes(references->read("sync.notes").toString());
    ASSERT_EQ(laneNotes.size(), plugintest::syncLanes.size());
    for (const auto& [sizeName, size] : transportBlockSizes)
    {
        juce::int64 worstError = 0;
        for (const auto& scenario : transportScenarios)
        {
            SCOPED_TRACE(std::string(scenario.name) + ", blocks of " + sizeName);
            auto instance = load(plugintest::syncSampleRate, plugintest::syncLargestBlock);
            ASSERT_NE(instance, nullptr);
            restore(*instance, hostStateWith(*instance, references->read("sync.state")));
            ScriptedPlayHead head;
            instance->setPlayHead(&head);
            instance->prepareToPlay(plugintest::syncSampleRate, plugintest::syncLargestBlock);
            TransportRun run;
            scenario.play(*instance, head, size, run);
            const auto expected = expectedNotes(run.blocks, laneNotes);
            ASSERT_GT(expected.size(), 20u);

            // The host stops: what sounded dies away. Notes leave where their
            // sound starts, the reported latency after their place, which a
            // host compensates: so the notes of the last steps may come after
            // the stop, but none of a step after it.
            const auto stoppedAt = head.frame;
            head.rolling = false;
            playTransport(*instance, head, 4 * 44100, size, run);
            EXPECT_LT(run.lastPeak, run.peakWhileRolling * 0.01f) << "what sounded died away";

            const juce::int64 latency = instance->getLatencySamples();
            std::vector<std::pair<juce::int64, int>> played, afterTheStop;
            for (const auto& [frame, note] : run.noteOns)
                (frame - latency < stoppedAt ? played : afterTheStop).emplace_back(frame - latency, note);
            std::sort(played.begin(), played.end());
            EXPECT_EQ(played, expected) << "the notes, compensated by the reported latency of " << latency;
            EXPECT_TRUE(afterTheStop.empty()) << "nothing starts while the host stands still";
            if (played.size() == expected.size())
                for (std::size_t i = 0; i < played.size(); ++i)
                    worstError = std::max(worstError, std::abs(played[i].first - expected[i].first));
            instance->releaseResources();
        }
        std::printf("%s: onsets against the host's grid, blocks of %s: largest error %lld frames\n", GetParam().name,
                    sizeName, static_cast<long long>(worstError));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginHost, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    // No display: the plug-ins are driven without their editors.
    ::unsetenv("DISPLAY");
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
