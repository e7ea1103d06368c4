#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
class OrvikProcessor;
class PanelSide;

// The state snapshot the page builds its whole view from ("getState"):
// "params", "seq", "zoom", "ui", "view", "touch", "standalone", ["audio"],
// ["outs"], ["midiout"], "melodic", "limiter", "gm", "kit", "drag", "samples"
// (the sample list, SampleFunctions.h), "lockable", "bank", "song", "sync",
// ["update"], in that order ("audio" only in the program; "seq" is the
// current slot's pattern; BankSnapshot.h has "bank", "song" and "sync").
// Lane arrays have 11 elements in instrument order and lane masks use bit i
// for instrument i; the pattern's engine-slot lanes are converted here. Built
// afresh on every call; message thread only.
juce::var makeSnapshot(OrvikProcessor& processor, const PanelSide& side);

// The kit list: "src", "name", ["base"], "factory", "user" (the first
// maximumListedKits user kit names), ["more": how many user kits there are
// beyond those, when there are], "samplesEdited" (the user's samples differ
// from the kit's), "msg" and, when the page must read a new snapshot,
// "reload" true.
juce::var makeKitList(OrvikProcessor& processor, const juce::String& message, bool reload = false);

// Two lower-case hexadecimal digits per byte, first byte first.
juce::String hexBytes(const std::uint8_t* bytes, std::size_t count);
} // namespace marrow
