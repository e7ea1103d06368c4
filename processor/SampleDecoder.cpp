/*
 * Tests a sound file from the cheapest check to the dearest and stops at the first failure with a
 * message for the user: size, first bytes, what libsndfile opened, channels, rate, length, then
 * the decoded frames. readSampleFile fetches the bytes once and hands them to decodeSampleBytes,
 * where libsndfile reads them from memory through callbacks, so the hash and the frames come from
 * the same bytes. Channels are summed before the rate is converted, so the resampler handles a
 * single channel. A refusal is a SampleReading without a sample.
 */
#include "processor/SampleDecoder.h"

#include "common/FileContent.h"

#include <openssl/evp.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marrow
{
namespace
{
// The kinds of file Tavro reads, recognised from their first bytes.
enum class Kind
{
    unknown,
    wav,
    aiff,
    flac,
    ogg,
    mp3,
};

bool startsWith(const unsigned char* bytes, std::size_t size, const char* magic, std::size_t at = 0)
{
    const std::size_t length = std::strlen(magic);
    // The size test comes first so that memcmp stays inside the bytes: "WAVE" at 8 needs at least
    // 12 of them.
    return size >= at + length && std::memcmp(bytes + at, magic, length) == 0;
}

// An MPEG audio frame header: eleven set sync bits, a version and a layer
// that exist (layer III, II or I).
bool isMpegFrame(const unsigned char* bytes, std::size_t size)
{
    // Example: FF FB passes, as FB & E0 is E0, FB & 18 is 18 and FB & 06 is 02. The masks refuse
    // the reserved version (08) and the reserved layer (00).
    return size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && (bytes[1] & 0x18) != 0x08
           && (bytes[1] & 0x06) != 0;
}

Kind recognise(const unsigned char* bytes, std::size_t size)
{
    static constexpr unsigned char wave64[] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11};
    if ((startsWith(bytes, size, "RIFF") || startsWith(bytes, size, "RIFX") || startsWith(bytes, size, "RF64"))
        && startsWith(bytes, size, "WAVE", 8))
        return Kind::wav;
    // This signature starts with a lower-case "riff", which the case-sensitive test above does not
    // match, and goes on with bytes that are not text, hence the plain memcmp.
    if (size >= sizeof(wave64) && std::memcmp(bytes, wave64, sizeof(wave64)) == 0)
        return Kind::wav;
    if (startsWith(bytes, size, "FORM") && (startsWith(bytes, size, "AIFF", 8) || startsWith(bytes, size, "AIFC", 8)))
        return Kind::aiff;
    if (startsWith(bytes, size, "fLaC"))
        return Kind::flac;
    if (startsWith(bytes, size, "OggS"))
        return Kind::ogg;
    // Two bytes can make a frame header, the weakest evidence here, so this test stays behind the
    // longer signatures.
    if (startsWith(bytes, size, "ID3") || isMpegFrame(bytes, size))
        return Kind::mp3;
    return Kind::unknown;
}

const char* kindName(Kind kind)
{
    switch (kind)
    {
    case Kind::wav:
        return "WAV";
    case Kind::aiff:
        return "AIFF";
    case Kind::flac:
        return "FLAC";
    case Kind::ogg:
        return "Ogg";
    case Kind::mp3:
        return "MP3";
    case Kind::unknown:
        break;
    }
    return "";
}

// What libsndfile must have made of a file of that kind.
bool formatMatches(Kind kind, int format)
{
    // The mask drops the sample encoding and keeps the container. The four WAV-like containers
    // count as one kind, just as recognise() reports them; a new kind needs a case in both places.
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
        return kind == Kind::wav;
    case SF_FORMAT_AIFF:
        return kind == Kind::aiff;
    case SF_FORMAT_FLAC:
        return kind == Kind::flac;
    case SF_FORMAT_OGG:
        return kind == Kind::ogg;
    case SF_FORMAT_MPEG:
        return kind == Kind::mp3;
    default:
        return false;
    }
}

// libsndfile reads the bytes in memory through these.
struct MemoryFile
{
    const unsigned char* bytes;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t memoryLength(void* user)
{
    return static_cast<MemoryFile*>(user)->size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto& file = *static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = file.position;
    else if (whence == SEEK_END)
        base = file.size;
    const sf_count_t target = base + offset;
    // Seeking to the very end is allowed. A target outside the file fails and leaves the position
    // where it was.
    if (target < 0 || target > file.size)
        return -1;
    file.position = target;
    return file.position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* user)
{
    auto& file = *static_cast<MemoryFile*>(user);
    // A read past the end is cut short: with 100 bytes, position 90 and a count of 64 it gives 10,
    // and the next read gives 0.
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, file.size - file.position);
    std::memcpy(destination, file.bytes + file.position, static_cast<std::size_t>(n));
    file.position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    // The file is opened for reading only; this fills the write slot of SF_VIRTUAL_IO and reports
    // nothing written.
    return 0;
}

sf_count_t memoryTell(void* user)
{
    return static_cast<MemoryFile*>(user)->position;
}

// Closes the handle on each of the early returns in decodeSampleBytes.
struct SoundFile
{
    SNDFILE* handle = nullptr;
    ~SoundFile()
    {
        if (handle != nullptr)
            sf_close(handle);
    }
};

// The loudest value a sample keeps: +24 dB over full scale.
constexpr float sampleLimit = 16.0f;

float tame(float value)
{
    // Finiteness is tested first because std::clamp lets NaN through. An infinity becomes 0 too,
    // not the limit.
    return std::isfinite(value) ? std::clamp(value, -sampleLimit, sampleLimit) : 0.0f;
}

SampleReading refused(const juce::String& message)
{
    return {std::nullopt, message};
}

juce::String kindsTavroReads(const juce::String& name)
{
    return name + " is not a WAV, AIFF, FLAC, Ogg or MP3 file";
}

// The frames of the file, its channels summed to mono.
std::optional<std::vector<float>> readMono(SNDFILE* file, int channels, sf_count_t expectedFrames,
                                           sf_count_t maximumFrames)
{
    std::vector<float> mono;
    // The expected count comes from the file's header, so it is only a hint for the reservation
    // and is bounded in both directions.
    mono.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(expectedFrames, 0, maximumFrames)));
    constexpr sf_count_t chunkFrames = 8192;
    std::vector<float> chunk(static_cast<std::size_t>(chunkFrames * channels));
    for (;;)
    {
        const sf_count_t got = sf_readf_float(file, chunk.data(), chunkFrames);
        // The end of the file and a read error both end the loop here; the caller tells them apart
        // with sf_error.
        if (got <= 0)
            break;
        // Counts the frames really decoded, since a header can state fewer than the file yields.
        // No result means too long, while an empty vector means no sound.
        if (static_cast<sf_count_t>(mono.size()) + got > maximumFrames)
            return std::nullopt;
        for (sf_count_t frame = 0; frame < got; ++frame)
        {
            const float* values = chunk.data() + frame * channels;
            // Each channel is tamed before the sum, so a broken value does not spoil the other
            // side: an infinite left and a right of 0.5 give 0.25.
            mono.push_back(channels == 2 ? tame(0.5f * (tame(values[0]) + tame(values[1]))) : tame(values[0]));
        }
    }
    return mono;
}

std::optional<std::vector<float>> convertRate(const std::vector<float>& frames, int rate)
{
    if (rate == engineSampleRate)
        return frames;
    const double ratio = static_cast<double>(engineSampleRate) / static_cast<double>(rate);
    // Room for the rounded-up result and 16 spare frames: 1000 frames at 22050 Hz have a ratio of
    // 2 and get 2016. The resize below cuts the vector to what soxr made.
    std::vector<float> converted(static_cast<std::size_t>(std::ceil(static_cast<double>(frames.size()) * ratio)) + 16);
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error =
        soxr_oneshot(static_cast<double>(rate), static_cast<double>(engineSampleRate), 1, frames.data(), frames.size(),
                     &used, converted.data(), converted.size(), &made, &io, &quality, nullptr);
    if (error != nullptr || made == 0)
        return std::nullopt;
    converted.resize(made);
    // The resampling filter can overshoot its input, so the limit is applied again.
    for (float& value : converted)
        value = tame(value);
    return converted;
}
} // namespace

juce::String sha256Hex(const void* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    // A group size of 0 keeps spaces out of the digits; 32 bytes give the 64 digits that
    // isSha256Text expects.
    return juce::String::toHexString(digest, static_cast<int>(length), 0).toLowerCase();
}

SampleReading decodeSampleBytes(const void* data, std::size_t size, const juce::String& name)
{
    if (size == 0)
        return refused(name + " is empty");
    if (size > maximumSampleFileBytes)
        return refused(name + " is larger than 64 MiB");
    const auto* bytes = static_cast<const unsigned char*>(data);
    const Kind kind = recognise(bytes, size);
    if (kind == Kind::unknown)
        return refused(kindsTavroReads(name));

    // Must be declared before the SoundFile: locals are destroyed in reverse order, so the handle
    // is closed while the memory it reads through still exists.
    MemoryFile memory{bytes, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    SoundFile file{sf_open_virtual(&io, SFM_READ, &info, &memory)};
    // libsndfile must agree with the kind seen in the first bytes; a file it opens as another kind
    // is refused.
    if (file.handle == nullptr || !formatMatches(kind, info.format))
        return refused(name + " is damaged or not a " + kindName(kind) + " file Tavro can read");
    if (info.channels < 1 || info.channels > 2)
        return refused(name + " has " + juce::String(info.channels) + " channels: Tavro plays mono and stereo files");
    // Must precede the length limit and the conversion, which multiply and divide by this rate.
    if (info.samplerate < minimumSampleRate || info.samplerate > maximumSampleRate)
        return refused(name + " has a sample rate of " + juce::String(info.samplerate)
                       + " Hz: Tavro reads 1000 to 768000 Hz");
    const auto maximumFrames = static_cast<sf_count_t>(
        std::floor((maximumSampleSeconds + sampleLengthGraceSeconds) * static_cast<double>(info.samplerate)));
    const juce::String tooLong = name + " is longer than 60 seconds";
    // Refuses by the header's length before any decoding; readMono applies the same limit to the
    // real frames.
    if (info.frames > maximumFrames)
        return refused(tooLong);

    const auto mono = readMono(file.handle, info.channels, info.frames, maximumFrames);
    if (!mono)
        return refused(tooLong);
    // A read error part way leaves the frames decoded so far, and those must not pass for the
    // whole sample.
    if (sf_error(file.handle) != SF_ERR_NO_ERROR)
        return refused(name + " is damaged or not a " + kindName(kind) + " file Tavro can read");
    if (mono->empty())
        return refused(name + " holds no sound");
    // Works on a copy, as the length of the unconverted frames is still needed for sourceFrames.
    auto converted = convertRate(*mono, info.samplerate);
    if (!converted || converted->empty())
        return refused(name + " could not be converted to 44100 Hz");

    DecodedSample sample;
    sample.frames = std::make_shared<const std::vector<float>>(std::move(*converted));
    sample.sha256 = sha256Hex(data, size);
    sample.format = kindName(kind);
    sample.sourceRate = info.samplerate;
    sample.sourceChannels = info.channels;
    sample.sourceFrames = static_cast<std::int64_t>(mono->size());
    return {std::move(sample), {}};
}

SampleFileBytes readSampleFileBytes(const juce::File& file)
{
    const auto name = file.getFileName();
    auto read = readWholeFile(file, maximumSampleFileBytes, FileLinks::follow);
    switch (read.failure)
    {
    case FileReadFailure::none:
        return {std::move(read.bytes), {}};
    case FileReadFailure::missing:
        return {std::nullopt, "Can't find " + name};
    case FileReadFailure::notAFile:
        return {std::nullopt, name + " is not a file"};
    // These two leave the switch for the general message at the end.
    case FileReadFailure::link:
    case FileReadFailure::unreadable:
        break;
    case FileReadFailure::tooLarge:
        return {std::nullopt, name + " is larger than 64 MiB"};
    case FileReadFailure::changed:
        return {std::nullopt, name + " changed while it was read: try again"};
    }
    return {std::nullopt, "Can't read " + name};
}

SampleReading readSampleFile(const juce::File& file)
{
    const auto read = readSampleFileBytes(file);
    if (!read.bytes)
        return refused(read.message);
    return decodeSampleBytes(read.bytes->getData(), read.bytes->getSize(), file.getFileName());
}
} // namespace marrow
