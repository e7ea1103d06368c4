#pragma once

#include "processor/SampleRef.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace marrow
{
// The `SAMPLES` element of a saved state: one `SAMPLE` per instrument that
// plays a user's sample, with its instrument id, the file's path, the SHA-256
// of its bytes and the start and end points in frames at 44100 Hz:
//
//   <SAMPLES>
//     <SAMPLE instrument="bd" path="/home/me/kick.wav" sha256="..." start="0" end="20931"/>
//   </SAMPLES>

// The element, or nullptr when no instrument plays a sample.
std::unique_ptr<juce::XmlElement> writeStateSamples(const KitSamples& samples);

// Reads the element strictly: nothing when anything in it is foreign,
// missing, malformed or out of range, or an instrument comes twice.
std::optional<KitSamples> readStateSamples(const juce::XmlElement& element);
} // namespace marrow
