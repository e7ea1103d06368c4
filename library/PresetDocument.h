#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace marrow
{
class ProcessorAccess;

// Preset documents (".tavropreset"): the envelope of kind "preset" around
// the processor's state without its setup (window, routing, kit identity),
// so a preset carries the sound, the mutes, the fill settings and the
// pattern.

// The document's text; empty when the processor gives no state.
juce::String writePresetDocument(ProcessorAccess& processor);

// The checked document: either the root element, whose first child is the
// state to apply, or the refusal ("Not a Tavro preset", "Made by a newer
// Tavro", "Damaged preset").
struct PresetRead
{
    std::unique_ptr<juce::XmlElement> document;
    juce::String message;

    const juce::XmlElement* state() const { return document != nullptr ? document->getFirstChildElement() : nullptr; }
};

// Reads a preset file's bytes (UTF-8 text within the document size limit).
PresetRead readPresetDocument(const void* data, std::size_t size);

// The "presetLoad" parser: applies the preset and answers {"msg": "Loaded",
// "reload": true}, or the refusal with nothing changed.
juce::var loadPresetDocument(ProcessorAccess& processor, const juce::MemoryBlock& bytes);
} // namespace marrow
