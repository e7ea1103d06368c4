// libFuzzer target: the sound-file decoder on arbitrary bytes. A decoded
// sample is never empty, holds only finite frames within +-16, and lasts at
// most 60 s (and the codecs' grace) at 44100 Hz; a refused one says why.
#include "processor/SampleDecoder.h"
#include "processor/SampleRef.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto reading = marrow::decodeSampleBytes(data, size, "fuzz.wav");
    if (!reading.sample)
    {
        if (reading.message.isEmpty())
            __builtin_trap();
        return 0;
    }
    const auto& frames = *reading.sample->frames;
    // The conversion may add a frame or two to the longest file.
    if (frames.empty() || frames.size() > static_cast<std::size_t>(marrow::maximumSampleFrames) + 16
        || reading.sample->sha256.length() != 64)
        __builtin_trap();
    for (const float value : frames)
        if (!std::isfinite(value) || std::fabs(value) > 16.0f)
            __builtin_trap();
    return 0;
}
