// Developer tool: renders one synthesized voice of the engine (or each in
// turn) to a 32-bit float WAV file at the engine's own 44100 Hz, so the sound
// can be listened to and plotted.
//
//   tavro-render-voice bd -o kick.wav bd_c_decay@100 bd_c_drive=3
//   tavro-render-voice all -s 1.5 --dry
//
// Settings are given as key=value (the engine's physical value) or
// key@position (a controller position 0..127, as the host sends it), in the
// order they are applied, all before the first trigger.

#include "engine/SoundEngine.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using marrow::SoundEngine;

namespace
{
// Used for the engine's init, the frame count per voice, the WAV header and the printed length,
// which must all agree.
constexpr int engineRate = 44100;

// Ties a command line name to the engine's slot number. The slot is passed to trigger, and for a
// dry render it also picks the mask bit and the column of the separate outputs.
struct VoiceName
{
    std::string_view name;
    int slot;
};

constexpr std::array<VoiceName, 7> voices{{
    {"bd", 0},
    {"sd", 1},
    {"lt", 2},
    {"mt", 3},
    {"ht", 4},
    {"rs", 5},
    {"hc", 6},
}};

// One key with its number; isPosition decides which of the engine's two setters receives it.
struct Setting
{
    std::string key;
    float number;
    bool isPosition;
};

struct Options
{
    // More than one entry only for "all"; never empty once parsing has succeeded.
    std::vector<int> slots;
    std::string output;
    double seconds = 2.0;
    int velocity = 127;
    float gain = 1.0f;
    // Empty means that retuneTom isn't called at all, which differs from a retune by 0.
    std::optional<int> retune;
    bool dry = false;
    std::vector<Setting> settings;
};

void printUsage()
{
    std::fputs("usage: tavro-render-voice VOICE [options] [key=value | key@position ...]\n"
               "  VOICE            bd sd lt mt ht rs hc, or all (each voice in turn)\n"
               "  -o FILE          output file (default VOICE.wav)\n"
               "  -s SECONDS       length rendered per voice (default 2)\n"
               "  -v VELOCITY      0..127 (default 127)\n"
               "  -g GAIN          step gain: 1 plain, 1 + accent amount accented (default 1)\n"
               "  -r SEMITONES     retune a tom right after its trigger (melodic toms)\n"
               "  --dry            mono, the voice alone: its separate output (after its\n"
               "                   drive stage, times `volume`), without pan, effects, master\n"
               "  key=value        a physical value, e.g. bd_c_decay=900\n"
               "  key@position     a controller position 0..127, e.g. bd_c_decay@64\n",
               stderr);
}

// Succeeds only when the whole text is a number that fits the type: "12x" stops early and fails,
// and so does "1.5" read as an int. from_chars ignores the locale, so the decimal sign is always a
// point, and it takes no leading space or plus sign.
template <class Number>
bool parseNumber(std::string_view text, Number& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

std::optional<Setting> parseSetting(std::string_view text)
{
    const size_t at = text.find_first_of("=@");
    // No separator or an empty key is not a setting. The first separator decides the kind:
    // "bd_c_decay@64" becomes that key, 64 and a position, while "a=1@2" fails because "1@2" is no
    // number. Whether the engine knows the key shows later, in applySettings.
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    Setting setting{std::string(text.substr(0, at)), 0.0f, text[at] == '@'};
    if (!parseNumber(text.substr(at + 1), setting.number))
        return std::nullopt;
    return setting;
}

std::optional<Options> parseArguments(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    Options options;
    const std::string_view voice = argv[1];
    if (voice == "all")
        for (const auto& v : voices)
            options.slots.push_back(v.slot);
    // "all" matches none of the table's names, so this loop adds nothing after the one above.
    for (const auto& v : voices)
        if (v.name == voice)
            options.slots.push_back(v.slot);
    if (options.slots.empty())
    {
        std::fprintf(stderr, "unknown voice \"%s\"\n", argv[1]);
        return std::nullopt;
    }
    options.output = std::string(voice) + ".wav";

    for (int i = 2; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        // An option that comes last without its value matches none of the branches that need one,
        // falls through to parseSetting, has no separator and is refused.
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--dry")
            options.dry = true;
        else if (arg == "-o" && hasValue)
            options.output = argv[++i];
        else if (arg == "-s" && hasValue)
            ok = parseNumber(std::string_view(argv[++i]), options.seconds) && options.seconds > 0.0
                 && options.seconds <= 60.0;
        else if (arg == "-v" && hasValue)
            ok = parseNumber(std::string_view(argv[++i]), options.velocity);
        else if (arg == "-g" && hasValue)
            ok = parseNumber(std::string_view(argv[++i]), options.gain);
        else if (arg == "-r" && hasValue)
        {
            int semitones = 0;
            ok = parseNumber(std::string_view(argv[++i]), semitones);
            options.retune = semitones;
        }
        else if (const auto setting = parseSetting(arg))
            options.settings.push_back(*setting);
        else
            ok = false;
        if (!ok)
        {
            // i may already have moved on to the value, so "-s 90" reports "90".
            std::fprintf(stderr, "can't use argument \"%s\"\n", argv[i]);
            return std::nullopt;
        }
    }
    return options;
}

// Writes the lowest byte first whatever the host's byte order: 44100 is 0xAC44 and comes out in
// four bytes as 44 AC 00 00.
void putLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV file of interleaved 32-bit float samples: an 18-byte format chunk
// (IEEE float, no extension) and the fact chunk that non-PCM data carries.
bool writeFloatWav(const std::string& path, const std::vector<float>& samples, int channels)
{
    const auto dataBytes = static_cast<uint32_t>(samples.size() * sizeof(float));
    std::string header = "RIFF";
    // The RIFF size counts all that follows this field: "WAVE" 4, format chunk 8 + 18, fact chunk
    // 8 + 4, data chunk header 8, then the samples. Two seconds of stereo hold 705600 data bytes,
    // so the field is 705650. Changing a chunk means changing this sum.
    putLittleEndian(header, 4 + 26 + 12 + 8 + dataBytes, 4);
    header += "WAVEfmt ";
    putLittleEndian(header, 18, 4);
    putLittleEndian(header, 3, 2); // IEEE float
    putLittleEndian(header, static_cast<uint32_t>(channels), 2);
    putLittleEndian(header, engineRate, 4);
    // Bytes per second, then bytes per frame: 352800 and 8 in stereo, 176400 and 4 in mono.
    putLittleEndian(header, static_cast<uint32_t>(engineRate * channels * 4), 4);
    putLittleEndian(header, static_cast<uint32_t>(channels * 4), 2);
    putLittleEndian(header, 32, 2);
    // Length of the format extension; these two bytes bring the chunk from 16 to 18.
    putLittleEndian(header, 0, 2);
    header += "fact";
    putLittleEndian(header, 4, 4);
    // Counts frames, not single samples, hence the division by the channels.
    putLittleEndian(header, static_cast<uint32_t>(samples.size() / static_cast<size_t>(channels)), 4);
    header += "data";
    putLittleEndian(header, dataBytes, 4);

    std::ofstream file(path, std::ios::binary);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    for (const float sample : samples)
    {
        uint32_t bits = 0;
        // Copying the bits gives the float's pattern as an integer, which can then be written low
        // byte first.
        std::memcpy(&bits, &sample, sizeof bits);
        std::string word;
        putLittleEndian(word, bits, 4);
        file.write(word.data(), 4);
    }
    // If the file can't be opened the stream is already in a failed state, the writes do nothing
    // and the result is false.
    return static_cast<bool>(file);
}

bool applySettings(SoundEngine& engine, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
    {
        // Stops at the first unknown key; the settings before it have been applied by then, but
        // main exits without rendering.
        const bool known = s.isPosition ? SoundEngine::setParameterPosition(engine, s.key, s.number)
                                        : SoundEngine::setParameter(engine, s.key, s.number);
        if (!known)
        {
            std::fprintf(stderr, "the engine has no setting \"%s\"\n", s.key.c_str());
            return false;
        }
    }
    return true;
}

// Renders every chosen voice in turn into interleaved frames.
std::vector<float> render(SoundEngine& engine, const Options& options)
{
    constexpr int block = 512;
    const int channels = options.dry ? 1 : 2;
    // Rounded down to whole frames: 0.5 s gives 22050.
    const auto framesPerVoice = static_cast<int>(options.seconds * engineRate);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(framesPerVoice) * options.slots.size() * static_cast<size_t>(channels));
    std::vector<float> left(block), right(block), slots(static_cast<size_t>(block) * SoundEngine::slotCount);

    // The same engine runs on from one voice to the next, without a new init or a pause between
    // them.
    for (const int slot : options.slots)
    {
        SoundEngine::trigger(engine, slot, options.velocity, options.gain);
        if (options.retune)
            SoundEngine::retuneTom(engine, slot, *options.retune);
        // One bit per slot asks for that separate output: slot 4 gives 16. A normal render asks
        // for none and reads the stereo mix.
        const int mask = options.dry ? 1 << slot : 0;
        for (int done = 0; done < framesPerVoice; done += block)
        {
            // The last block is cut to what is left: 88200 frames are 172 blocks of 512 and one of
            // 136.
            const int frames = std::min(block, framesPerVoice - done);
            SoundEngine::render(engine, left.data(), right.data(), slots.data(), mask, frames);
            for (int i = 0; i < frames; ++i)
            {
                // The separate outputs are interleaved, slotCount values per frame, so frame i of
                // a slot sits at i * slotCount + slot.
                if (options.dry)
                    out.push_back(slots[static_cast<size_t>(i * SoundEngine::slotCount + slot)]);
                else
                {
                    out.push_back(left[static_cast<size_t>(i)]);
                    out.push_back(right[static_cast<size_t>(i)]);
                }
            }
        }
    }
    return out;
}
} // namespace

// Exit status 2 means unusable arguments or an unknown setting, 1 a file that couldn't be written.
// The engine is initialised before the settings are applied, and these before anything is
// triggered.
int main(int argc, char** argv)
{
    const auto options = parseArguments(argc, argv);
    if (!options)
    {
        printUsage();
        return 2;
    }
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, static_cast<float>(engineRate));
    if (!applySettings(*engine, options->settings))
        return 2;

    const std::vector<float> samples = render(*engine, *options);
    // The largest magnitude is only reported; the samples are written unscaled, and float samples
    // can hold values above 1.
    float peak = 0.0f;
    for (const float s : samples)
        peak = std::max(peak, s < 0.0f ? -s : s);
    if (!writeFloatWav(options->output, samples, options->dry ? 1 : 2))
    {
        std::fprintf(stderr, "can't write %s\n", options->output.c_str());
        return 1;
    }
    // The length covers all voices together: "all" at 2 s each prints 14.00 s.
    std::printf("%s: %.2f s, peak %.3f\n", options->output.c_str(),
                static_cast<double>(samples.size()) / (options->dry ? 1 : 2) / engineRate, static_cast<double>(peak));
    return 0;
}
