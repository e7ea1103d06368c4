#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace marrow
{
// Turns a user's sound file into what the engine plays: mono frames at the
// engine's 44100 Hz. Files are read with libsndfile (WAV and its RF64 and
// Wave64 forms, AIFF, FLAC, Ogg Vorbis and Opus, MP3), stereo summed to
// mono ((left + right) / 2), converted once with libsoxr at its high
// quality (linear phase, so onsets stay where they were). Everything a file
// holds is untrusted: its kind is recognised from its first bytes before
// any decoder sees it, and sizes, lengths, rates and channels are bounded.
// Non-finite values become 0 and values beyond +-16 are clamped, so that no
// file can make the engine produce NaN.

inline constexpr std::size_t maximumSampleFileBytes = 64 * 1024 * 1024;
inline constexpr double maximumSampleSeconds = 60.0;
// Codecs pad their last frame (an MP3 of exactly 60 s decodes a little
// longer): that much more is still accepted.
inline constexpr double sampleLengthGraceSeconds = 0.1;
inline constexpr int minimumSampleRate = 1000;
inline constexpr int maximumSampleRate = 768000;
inline constexpr int engineSampleRate = 44100;

struct DecodedSample
{
    std::shared_ptr<const std::vector<float>> frames; // mono, 44100 Hz, never empty
    juce::String sha256;                              // of the file's bytes, 64 lower-case hex digits
    juce::String format;                              // "WAV", "AIFF", "FLAC", "Ogg", "MP3"
    int sourceRate = 0;
    int sourceChannels = 0;
    std::int64_t sourceFrames = 0;
};

// A decoded sample, or the message for the user saying why there is none.
struct SampleReading
{
    std::optional<DecodedSample> sample;
    juce::String message;
};

// A sound file's bytes, or the message saying why they cannot be read (see
// readSampleFile).
struct SampleFileBytes
{
    std::optional<juce::MemoryBlock> bytes;
    juce::String message;
};

SampleFileBytes readSampleFileBytes(const juce::File& file);

// Reads and decodes a file (opened without waiting, never a named pipe or a
// device, read whole and refused if it changed meanwhile; a symbolic link is
// read through to its file). Messages name the file by its name.
SampleReading readSampleFile(const juce::File& file);

// Decodes the bytes of a sound file; `name` is the file's name for messages.
SampleReading decodeSampleBytes(const void* data, std::size_t size, const juce::String& name);

// The SHA-256 of some bytes, 64 lower-case hexadecimal digits.
juce::String sha256Hex(const void* data, std::size_t size);
} // namespace marrow
