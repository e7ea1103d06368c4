#pragma once

#include "ProcessorRig.h"
#include "processor/DeviceMidi.h"

#include <memory>
#include <vector>

namespace proctest
{
// One MIDI message that left through the device, at its frame of the timeline.
struct SentMidi
{
    std::int64_t frame;
    int status;
    int note;
    int velocity;

    bool operator==(const SentMidi&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SentMidi& m)
{
    return out << "{" << m.frame << ", 0x" << std::hex << m.status << std::dec << ", " << m.note << ", " << m.velocity
               << "}";
}

// A device that carries MIDI in its own cycles, as Tavro's JACK device does:
// cycles of `cycleFrames` frames whose incoming messages reach the processor
// through a DeviceMidiLink, and whose output is recorded the way JACK takes
// it (frames inside the cycle, never decreasing). The host may split every
// cycle into blocks of `blockFrames` (0: one block per cycle), as JUCE's
// standalone host does when a device delivers more than it announced.
struct DeviceMidiRig
{
    struct Writer final : marrow::DeviceMidiWriter
    {
        std::vector<SentMidi>* sent = nullptr;
        std::int64_t cycleStart = 0;
        int cycleFrames = 0;
        int lastFrame = 0;
        int room = -1; // messages it still takes in this cycle, -1 without limit
        int refused = 0;

        bool write(int frame, const std::uint8_t* data, int size) noexcept override
        {
            if (frame < lastFrame || frame >= cycleFrames || size < 1 || size > 3 || room == 0)
            {
                ++refused;
                return false;
            }
            if (room > 0)
                --room;
            lastFrame = frame;
            sent->push_back({cycleStart + frame, data[0], size > 1 ? data[1] : 0, size > 2 ? data[2] : 0});
            return true;
        }
    };

    explicit DeviceMidiRig(double sampleRate = 48000.0, int cycleFrames = 256, int blockFrames = 0)
        : processor(std::make_unique<marrow::OrvikProcessor>(embeddedSamples())),
          link(std::make_shared<marrow::DeviceMidiLink>()),
          cycleFrames(cycleFrames),
          blockFrames(blockFrames > 0 ? blockFrames : cycleFrames),
          sampleRate(sampleRate)
    {
        processor->useDeviceMidi(link);
        processor->prepareToPlay(sampleRate, this->blockFrames);
        writer.sent = &sent;
    }

    marrow::OrvikProcessor* operator->() { return processor.get(); }

    void set(const std::string& id, float plainValue)
    {
        auto* parameter = processor->parameters().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    }

    // A pattern that plays the given steps of one lane (engine slot) at rate 3.
    void playSteps(int slot, std::uint64_t steps, double bpm = 120.0)
    {
        processor->editPattern(
            [&](marrow::Pattern& pattern) { pattern.steps[static_cast<std::size_t>(slot)] = steps; });
        processor->editSettings([&](marrow::SequencerSettings& settings) { settings.bpm = bpm; });
        processor->play();
    }

    // Renders whole cycles covering `frames` frames. `device` messages arrive
    // through the device's cycle, `host` ones through the host's MIDI buffer;
    // `roomPerCycle` limits what the device takes per cycle.
    void render(std::int64_t frames, const std::vector<TimedMidi>& device = {}, const std::vector<TimedMidi>& host = {},
                int roomPerCycle = -1)
    {
        juce::AudioBuffer<float> buffer(2, blockFrames);
        juce::MidiBuffer hostEvents;
        const std::int64_t end = rendered + frames;
        while (rendered < end)
        {
            std::vector<marrow::DeviceMidiEvent> events;
            for (const auto& item : device)
                if (item.frame >= rendered && item.frame < rendered + cycleFrames)
                    events.push_back({static_cast<int>(item.frame - rendered), item.message.getRawDataSize(),
                                      item.message.getRawData()});
            writer.cycleStart = rendered;
            writer.cycleFrames = cycleFrames;
            writer.lastFrame = 0;
            writer.room = roomPerCycle;
            link->beginCycle(events, &writer);
            for (int done = 0; done < cycleFrames; done += blockFrames)
            {
                const int n = std::min(blockFrames, cycleFrames - done);
                const std::int64_t start = rendered + done;
                buffer.setSize(2, n, false, false, true);
                hostEvents.clear();
                for (const auto& item : host)
                    if (item.frame >= start && item.frame < start + n)
                        hostEvents.addEvent(item.message, static_cast<int>(item.frame - start));
                processor->processBlock(buffer, hostEvents);
                left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
            }
            link->endCycle();
            rendered += cycleFrames;
        }
    }

    std::vector<SentMidi> noteOns() const
    {
        std::vector<SentMidi> ons;
        for (const auto& m : sent)
            if ((m.status & 0xF0) == 0x90)
                ons.push_back(m);
        return ons;
    }

    std::unique_ptr<marrow::OrvikProcessor> processor;
    std::shared_ptr<marrow::DeviceMidiLink> link;
    int cycleFrames;
    int blockFrames;
    double sampleRate;
    Writer writer;
    std::int64_t rendered = 0;
    std::vector<float> left;
    std::vector<SentMidi> sent;
};
} // namespace proctest
