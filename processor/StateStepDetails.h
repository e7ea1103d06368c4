#pragma once

#include "sequencer/Pattern.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace marrow
{
// The step details of one pattern in a saved state: attributes of its
// `PATTERN` element, one hexadecimal row per lane and kind, each written only
// when some step of the row is not neutral (absent means every step of the
// row is):
//
//   prob<lane>, fprob<lane>      64 / 16 bytes, chance 0..100 (%)
//   cond<lane>, fcond<lane>      condition codes (sequencer/StepDetails.h)
//   ratchet<lane>, fratchet<lane> ratchet codes: hit count and ramp
//   timing<lane>, ftiming<lane>  signed bytes -12..12, 24ths of a step
//   locks<lane>, flocks<lane>    16 bytes per step, step after step: the raw
//                                value of each lockable parameter (0..127),
//                                ff where the step leaves it to the knob
//
// The "f" rows are the fill row's.

// The attribute prefixes above, for the reader's list of known attributes.
inline constexpr std::array<const char*, 10> stepDetailPrefixes{"prob",  "cond",  "ratchet",  "timing",  "locks",
                                                                "fprob", "fcond", "fratchet", "ftiming", "flocks"};

// Reads every row present into `pattern`. Strict: a row of the wrong length,
// a digit that is not hexadecimal, or a value outside its kind's range (an
// unknown condition or ratchet code among them) refuses the whole element
// (false; `pattern` then holds a mixture).
bool readStepDetails(const juce::XmlElement& element, Pattern& pattern);

// Adds the rows that are not neutral.
void writeStepDetails(juce::ValueTree& tree, const Pattern& pattern);
} // namespace marrow
