/*
 * Takes snapshots of a processor and reshapes its saved state, so that tests can prove what a load
 * changed or left alone. Snapshots and edits both start from getStateInformation: the binary block
 * is turned into XML, a test edits that tree, and loadXml packs it again and passes it to
 * setStateInformation as a host would. Other helpers read and write parameters in plain units and
 * put a processor into a state far from its defaults, so that a load that wrongly resets something
 * shows up in the snapshot.
 */
#pragma once

#include "ProcessorRig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace statetest
{
// Everything a loaded state or preset could change, taken without resolving
// the kit (so taking it changes nothing either).
struct Fingerprint
{
    std::vector<float> parameters;
    marrow::SequencerContent sequencer;
    float uiScale = 0;
    int uiWidth = 0;
    int uiHeight = 0;
    bool melodicToms = false;
    bool midiOutput = false;
    juce::String state; // the written state, kit identity included

    // Floats are compared exactly here. That suits a before and after check on one processor,
    // where a refused load must not write even a rounded value.
    bool operator==(const Fingerprint&) const = default;
};

inline juce::String stateText(marrow::OrvikProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    // A block that does not parse gives a null pointer, which becomes an empty string below.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    return xml != nullptr ? xml->toString() : juce::String();
}

inline Fingerprint fingerprint(marrow::OrvikProcessor& processor)
{
    Fingerprint f;
    // These are normalised values from 0 to 1, stored in the processor's own parameter order, so
    // two fingerprints compare index by index.
    for (auto* parameter : processor.getParameters())
        f.parameters.push_back(parameter->getValue());
    f.sequencer = processor.sequencerCopy();
    f.uiScale = processor.setup().uiScale.load();
    f.uiWidth = processor.setup().uiWidth.load();
    f.uiHeight = processor.setup().uiHeight.load();
    f.melodicToms = processor.setup().melodicToms.load();
    f.midiOutput = processor.setup().midiOutput.load();
    // The text also covers what no field above holds, such as the limiter and the kit attributes.
    f.state = stateText(processor);
    return f;
}

// The processor's state as XML, to be changed by a test and loaded again.
inline std::unique_ptr<juce::XmlElement> stateXml(marrow::OrvikProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

// The `PATTERN` element of a bank slot in a version 9 state, or nullptr.
inline juce::XmlElement* patternElement(juce::XmlElement& state, int slot)
{
    auto* sequencer = state.getChildByName("SEQUENCER");
    if (sequencer == nullptr)
        return nullptr;
    for (auto* pattern : sequencer->getChildWithTagNameIterator("PATTERN"))
        if (pattern->getIntAttribute("slot", -1) == slot)
            return pattern;
    return nullptr;
}

// A version 9 state in the form version 8 gave it: one pattern (the current
// slot's, or the default) whose lane attributes sit on the SEQUENCER element
// after the settings, none of the bank, song and sync attributes.
inline void versionEight(juce::XmlElement& state)
{
    state.setAttribute("version", 8);
    state.removeAttribute("sync");
    state.removeAttribute("clockOut");
    state.removeAttribute("limiter");
    auto* sequencer = state.getChildByName("SEQUENCER");
    if (sequencer == nullptr)
        return;
    // The slot number has to be read before the loop below removes the attribute that holds it.
    const int current = sequencer->getIntAttribute("current", 0);
    for (const char* name : {"current", "switchMode", "songMode", "seed"})
        sequencer->removeAttribute(name);
    if (const auto* pattern = patternElement(state, current))
    {
        // The slot's number and name belong to the bank, so they stay behind. Everything else,
        // from length0 to optional rows such as vel2, is appended after the settings in its
        // written order.
        for (int i = 0; i < pattern->getNumAttributes(); ++i)
            if (pattern->getAttributeName(i) != "slot" && pattern->getAttributeName(i) != "name")
                sequencer->setAttribute(pattern->getAttributeName(i), pattern->getAttributeValue(i));
    }
    else
    {
        // A slot that was not written has no PATTERN to copy from, yet the older form needs its
        // lane attributes: leaving out one accent row is enough to get a state refused. Defaults
        // are therefore spelled out for each lane.
        for (int lane = 0; lane < marrow::laneCount; ++lane)
        {
            sequencer->setAttribute("length" + juce::String(lane), marrow::defaultLength);
            sequencer->setAttribute("rate" + juce::String(lane), marrow::defaultRate);
            // Sixteen hex digits hold 64 bits, one for each step.
            sequencer->setAttribute("lane" + juce::String(lane), "0000000000000000");
            sequencer->setAttribute("accent" + juce::String(lane), "0000000000000000");
        }
    }
    // This comes last because the pattern copied above is one of these children and is destroyed
    // here.
    sequencer->deleteAllChildElements();
}

inline void loadXml(marrow::OrvikProcessor& processor, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

inline void setPlain(marrow::OrvikProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.parameters().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    // The host interface works in normalised values, so the plain number is converted through the
    // parameter's own range first.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

inline float plainValue(marrow::OrvikProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters().getParameter(id);
    // An unknown id gives -1, which none of the values expected by these tests equals.
    return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : -1.0f;
}

inline juce::XmlElement* paramChild(juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildWithTagNameIterator("PARAM"))
        if (child->getStringAttribute("id") == id)
            return child;
    return nullptr;
}

// A processor moved away from every default it can be: a distinctive sound,
// pattern, mutes, fill setting and setup, playing.
inline void makeDistinctive(marrow::OrvikProcessor& processor)
{
    setPlain(processor, "bd_c_tune", 100);
    setPlain(processor, "sd_c_tune", 12);
    setPlain(processor, "dly_time", 3);
    setPlain(processor, "hat_choke", 0);
    setPlain(processor, "dly_pp", 1);
    setPlain(processor, "note_map", 1);
    setPlain(processor, "lt_c_pan", 5);
    setPlain(processor, "cr_pan", 120);
    processor.setMutes(0b100'1000'0010); // slots 1, 7, 10
    processor.setFillEvery(8, false);
    processor.editPattern([](marrow::Pattern& p) {
        p.steps[0] = 0x8000'0000'0000'1111ULL;
        p.accents[0] = 0x0000'0000'0000'0101ULL;
        p.steps[8] = 0xFFFFULL;
        p.length[3] = 12;
        p.rate[3] = 2;
        p.vel[2][5] = 1;
        p.vel[2][63] = 127;
        p.pitch[4][0] = -24;
        p.pitch[4][7] = 24;
        p.fill[9] = 0x8001;
        p.fillAccents[9] = 0x0001;
        p.fillVel[9][15] = 3;
        p.fillPitch[3][2] = -7;
    });
    processor.editSettings([](marrow::SequencerSettings& s) {
        s.bpm = 133.25;
        s.swing = 0.625;
        s.accentAmount = 0.3;
        s.solos = 0b101;
        s.enabled = false;
    });
    // With the sequencer running, the fingerprint also shows whether a refused load stopped it.
    processor.play();
    processor.setup().melodicToms = true;
    processor.setup().midiOutput = true;
    processor.setup().uiScale = 1.5f;
    processor.setup().uiWidth = 1000;
    processor.setup().uiHeight = 700;
}
} // namespace statetest
