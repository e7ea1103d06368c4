#pragma once

#include "app/AudioStart.h"
#include "app/JackAudioDevice.h"
#include "processor/OrvikProcessor.h"
#include "realtime/AudioThreadProbe.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <pthread.h>

namespace jacktest
{
// Counts what the audio thread allocates from the start of one callback to
// the start of the next, so everything the thread does in between (the
// device's own work before and after the callback, and JACK's) is counted,
// not only the processor.
class AllocationCounter final : public juce::AudioIODeviceCallback
{
public:
    explicit AllocationCounter(juce::AudioIODeviceCallback& innerCallback) : inner(innerCallback) {}

    void arm(bool on) { armed.store(on); }
    long allocations() const { return counted.load(); }
    long cycles() const { return countedCycles.load(); }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int inputCount, float* const* outputs,
                                          int outputCount, int frames,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto now = rttest::countsOfThisThread();
        const auto thread = pthread_self();
        if (armed.load() && haveLast && pthread_equal(thread, lastThread))
        {
            counted.fetch_add(now.allocations - last.allocations);
            countedCycles.fetch_add(1);
        }
        inner.audioDeviceIOCallbackWithContext(inputs, inputCount, outputs, outputCount, frames, context);
        last = now;
        lastThread = thread;
        haveLast = armed.load();
    }

    void audioDeviceAboutToStart(juce::AudioIODevice* device) override
    {
        haveLast = false;
        inner.audioDeviceAboutToStart(device);
    }

    void audioDeviceStopped() override { inner.audioDeviceStopped(); }

private:
    juce::AudioIODeviceCallback& inner;
    std::atomic<bool> armed{false};
    std::atomic<long> counted{0};
    std::atomic<long> countedCycles{0};
    rttest::ThreadCounts last;
    pthread_t lastThread{};
    bool haveLast = false;
};

// Tavro as the program runs it, without its window: the processor in JUCE's
// processor player on a device manager whose devices the program's own
// start-up opens (openAudioDevices: the saved set-up, else JACK when a
// server runs).
class TavroOnJack
{
public:
    explicit TavroOnJack(const juce::XmlElement* savedSetup = nullptr)
        : tavro(std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet(),
                                                         marrow::OrvikProcessor::Instance::standalone))
    {
        player.setProcessor(tavro.get());
        manager.addAudioCallback(&counter);
        marrow::openAudioDevices(manager, *tavro, 0, 2, savedSetup);
    }

    ~TavroOnJack()
    {
        manager.removeAudioCallback(&counter);
        manager.closeAudioDevice();
        player.setProcessor(nullptr);
    }

    marrow::OrvikProcessor& processor() { return *tavro; }
    juce::AudioDeviceManager& devices() { return manager; }
    marrow::JackAudioDevice* device() { return marrow::JackAudioDevice::currentOf(manager); }
    AllocationCounter& allocations() { return counter; }

private:
    std::unique_ptr<marrow::OrvikProcessor> tavro;
    juce::AudioDeviceManager manager;
    juce::AudioProcessorPlayer player;
    AllocationCounter counter{player};
};
} // namespace jacktest
