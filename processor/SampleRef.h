#pragma once

#include "catalogue/InstrumentTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace marrow
{
// A user's sample as kits, states and presets name it: the file's path, the
// SHA-256 of its bytes (so that a file changed since is noticed), and the
// stretch of the sample that plays, in frames at 44100 Hz (start < end).
struct SampleRef
{
    juce::String path;
    juce::String sha256; // 64 lower-case hexadecimal digits
    int start = 0;
    int end = 0;

    bool operator==(const SampleRef&) const = default;
};

// The sample each instrument plays instead of its own sound, by instrument
// index (catalogue order); none for the instrument's own sound.
using KitSamples = std::array<std::optional<SampleRef>, instrumentCount>;

// The most frames a stretch may reach: 60 s at 44100 Hz and the codecs'
// grace (SampleDecoder.h).
inline constexpr int maximumSampleFrames = 2650410;

// The longest path a reference keeps.
inline constexpr int maximumSamplePathBytes = 4096;

// True for 64 hexadecimal digits.
inline bool isSha256Text(const juce::String& text)
{
    return text.length() == 64 && text.containsOnly("0123456789abcdefABCDEF");
}
} // namespace marrow
