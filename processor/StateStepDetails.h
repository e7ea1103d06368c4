#pragma once

#include "sequencer/Pattern.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace marrow
{
// The step details of one lane as hexadecimal rows, one row per kind: two
// digits per step, except the locks, which have sixteen bytes per step,
// step after step (the raw value of each lockable parameter, 0..127, or ff
// where the step leaves it to the knob). A saved state and the page use the
// same rows.
enum class DetailKind
{
    chance,    // 0..100 (%)
    condition, // condition codes (sequencer/StepDetails.h)
    ratchet,   // ratchet codes: hit count and ramp, in their one stored form
    timing,    // signed bytes -12..12, 24ths of a step
    locks,
};

inline constexpr std::array<DetailKind, 5> detailKinds{DetailKind::chance, DetailKind::condition, DetailKind::ratchet,
                                                       DetailKind::timing, DetailKind::locks};

// The row of a lane (64 steps) or of its fill row (16), "" when every step of
// it is neutral in that kind.
juce::String detailRowText(DetailKind kind, const Pattern::DetailRow& row);
juce::String detailRowText(DetailKind kind, const Pattern::FillDetailRow& row);

// Reads a row into `row`: "" makes every step neutral in that kind. False,
// with `row` untouched, for a text of the wrong length, a digit that is not
// hexadecimal or a value outside the kind's range.
bool readDetailRow(DetailKind kind, const juce::String& text, Pattern::DetailRow& row);
bool readDetailRow(DetailKind kind, const juce::String& text, Pattern::FillDetailRow& row);

// In a saved state the rows are attributes of the pattern's `PATTERN`
// element, `<prefix><lane>`, written only when not "" (absent means
// neutral); the fill row's prefixes begin with "f".
const char* detailAttributePrefix(DetailKind kind, bool fillRow);
inline constexpr std::array<const char*, 10> stepDetailPrefixes{"prob",  "cond",  "ratchet",  "timing",  "locks",
                                                                "fprob", "fcond", "fratchet", "ftiming", "flocks"};

// Reads every row present into `pattern`. Strict: an empty row or any row
// readDetailRow refuses fails the whole element (false; `pattern` then holds
// a mixture).
bool readStepDetails(const juce::XmlElement& element, Pattern& pattern);

// Adds the rows that are not neutral.
void writeStepDetails(juce::ValueTree& tree, const Pattern& pattern);
} // namespace marrow
