#pragma once

#include "sequencer/SequencerContent.h"

#include <juce_data_structures/juce_data_structures.h>

namespace marrow
{
// The sequencer's part of a saved state: the `SEQUENCER` element.
//
// Up to version 8 it carries one pattern: the settings and the lane
// attributes of the pattern on the element itself. From version 9 the
// element carries the settings; each bank slot that is not empty is a
// `PATTERN` child (`slot`, optional `name`, the lane attributes), and the
// song a `SONG` child (optional `loop`) of up to 64 `ENTRY` children
// (`slot`, `repeats`). Every attribute added in version 9 is optional and
// its absence means the value that plays as before.

// Reads the element of a state of `version` (2..9) into `content`, which
// holds the defaults. Strict: a missing required attribute, a value out of
// range, a malformed hexadecimal row and, from version 9, a foreign or
// repeated attribute or child, a slot outside 0..15 or given twice, more
// than 64 entries, repeats outside 1..99 or a name longer than 32 characters
// refuse the whole element (false; `content` then holds a mixture).
bool readSequencerElement(const juce::XmlElement& element, int version, SequencerContent& content);

// The element as version 9 writes it: the settings (`mutes` and `fillEvery`
// given, as the live values are parameters), one `PATTERN` per slot that is
// not empty, and `SONG` when the song has entries or does not loop.
juce::ValueTree sequencerTree(const SequencerContent& content, int mutes, int fillEveryBars);

// The names of a sync source in a state: "internal", "host", "jack", "clock".
juce::String syncSourceName(SyncSource source);
std::optional<SyncSource> syncSourceNamed(const juce::String& name);

// The names of a switch mode: "bar", "end", "now".
juce::String switchModeName(SwitchMode mode);
std::optional<SwitchMode> switchModeNamed(const juce::String& name);
} // namespace marrow
