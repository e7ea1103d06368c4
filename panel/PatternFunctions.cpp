/*
 * Turns the page's positional native-function arguments into changes of the pattern, the sequencer
 * settings and the transport. A lane edit goes in two steps: readLaneEdit decodes the arguments
 * into a LaneEdit without touching the processor, then applyLaneEdit copies it into the pattern
 * inside one editPattern call. The single-value functions check that their argument is present and
 * hand its value to the processor. Instruments arrive as page indices and are converted to engine
 * slots here, before they select a lane or a mask bit.
 */
#include "panel/PatternFunctions.h"

#include "catalogue/InstrumentTable.h"
#include "panel/NativeArguments.h"
#include "processor/OrvikProcessor.h"

#include <algorithm>

namespace marrow
{
namespace
{
constexpr std::uint64_t low32 = 0xffffffffu;

// Gives 0 to 15 for a digit in either letter case, or -1, on which hexBytes refuses the whole
// text.
int hexDigit(juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A') + 10;
    return -1;
}

// The bytes of a text of exactly 2 x size hexadecimal digits; nothing for
// any other length or alphabet.
template <std::size_t size>
std::optional<std::array<std::uint8_t, size>> hexBytes(const juce::var& value)
{
    if (!value.isString())
        return std::nullopt;
    const auto text = value.toString();
    if (text.length() != static_cast<int>(2 * size))
        return std::nullopt;
    std::array<std::uint8_t, size> bytes{};
    auto characters = text.getCharPointer();
    // The high digit comes first: "7f" gives 7 * 16 + 15 = 127. The length check above guarantees
    // two characters for each pass.
    for (auto& byte : bytes)
    {
        const int high = hexDigit(characters.getAndAdvance());
        const int low = hexDigit(characters.getAndAdvance());
        if (high < 0 || low < 0)
            return std::nullopt;
        byte = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

// Reads the byte as two's complement: hexadecimal e8 (232) becomes -24, while 18 becomes 24.
std::int8_t signedByte(std::uint8_t byte)
{
    return static_cast<std::int8_t>(byte);
}

// Joins two 32-bit halves, the low one first, into a 64-bit mask. Each half is cut to 32 bits
// because a negative number is sign-extended: -1 as the low half must give ffffffff and not set
// bits 32 to 63 as well.
std::uint64_t maskOf(const juce::Array<juce::var>& args, int lowIndex)
{
    const auto low = static_cast<std::uint64_t>(argumentInt64(args, lowIndex)) & low32;
    const auto high = static_cast<std::uint64_t>(argumentInt64(args, lowIndex + 1)) & low32;
    return (high << 32) | low;
}

// One velocity out of range refuses the whole row, and the lane then keeps the velocities it has.
std::optional<Pattern::VelocityRow> velocitiesOf(const juce::var& value)
{
    const auto bytes = hexBytes<maxSteps>(value);
    if (!bytes || std::any_of(bytes->begin(), bytes->end(), [](std::uint8_t v) {
            return v < minimumVelocity || v > maximumVelocity;
        }))
        return std::nullopt;
    return *bytes;
}

std::optional<Pattern::PitchRow> pitchesOf(const juce::var& value)
{
    const auto bytes = hexBytes<maxSteps>(value);
    if (!bytes)
        return std::nullopt;
    Pattern::PitchRow row{};
    for (std::size_t step = 0; step < row.size(); ++step)
    {
        const auto pitch = signedByte((*bytes)[step]);
        // Checked after the sign is restored; a single 25 or -25 refuses the row, where a fill row
        // would be clamped.
        if (pitch < -24 || pitch > 24)
            return std::nullopt;
        row[step] = pitch;
    }
    return row;
}

// Unlike the main row, a fill row with values out of range is kept and clamped; only a text that
// hexBytes refuses leaves the lane's fill velocities as they are.
std::optional<Pattern::FillVelocityRow> fillVelocitiesOf(const juce::var& value)
{
    auto bytes = hexBytes<fillSteps>(value);
    if (bytes)
        for (auto& velocity : *bytes)
            velocity = static_cast<std::uint8_t>(clampVelocity(velocity));
    return bytes;
}

std::optional<Pattern::FillPitchRow> fillPitchesOf(const juce::var& value)
{
    const auto bytes = hexBytes<fillSteps>(value);
    if (!bytes)
        return std::nullopt;
    Pattern::FillPitchRow row{};
    // For example 7f (127) becomes 24 and 80 (-128) becomes -24.
    for (std::size_t step = 0; step < row.size(); ++step)
        row[step] = std::clamp<std::int8_t>(signedByte((*bytes)[step]), -24, 24);
    return row;
}

// Keeps one bit for each of the 16 fill steps; -1 gives ffff.
std::uint16_t low16(const juce::Array<juce::var>& args, int index)
{
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(argumentInt64(args, index)) & 0xffffu);
}

// The page numbers the bits by instrument and the engine by slot, so the mask is translated before
// it reaches the processor.
int slotMaskArgument(const juce::Array<juce::var>& args)
{
    const auto mask = static_cast<std::uint32_t>(argumentInt(args, 0));
    return static_cast<int>(slotMaskFromInstrumentMask(mask));
}
} // namespace

std::optional<LaneEdit> readLaneEdit(const juce::Array<juce::var>& args)
{
    const int count = args.size();
    if (count < 5)
        return std::nullopt;

    LaneEdit edit;
    edit.slot = slotForInstrument(argumentInstrument(args, 0));
    edit.steps = maskOf(args, 1);
    edit.length = argumentInt(args, 3);
    edit.rate = argumentInt(args, 4);
    // Accents need both halves: with six arguments the lone low half is ignored and the accents
    // stay 0, which applyLaneEdit then writes over the lane's old ones.
    if (count >= 7)
        edit.accents = maskOf(args, 5);
    if (count >= 8)
        edit.velocities = velocitiesOf(args.getReference(7));
    if (count >= 9)
        edit.pitches = pitchesOf(args.getReference(8));
    // Fill steps and fill accents are taken together, so a call with ten arguments changes
    // neither.
    if (count >= 11)
    {
        edit.fillSteps = low16(args, 9);
        edit.fillAccents = low16(args, 10);
    }
    if (count >= 12)
        edit.fillVelocities = fillVelocitiesOf(args.getReference(11));
    if (count >= 13)
        edit.fillPitches = fillPitchesOf(args.getReference(12));
    return edit;
}

// An empty optional leaves that row of the lane alone, while steps, accents, length and rate are
// replaced by each edit. The slot must be a valid lane index.
void applyLaneEdit(Pattern& pattern, const LaneEdit& edit)
{
    const auto lane = static_cast<std::size_t>(edit.slot);
    pattern.steps[lane] = edit.steps;
    pattern.accents[lane] = edit.accents;
    pattern.length[lane] = edit.length;
    pattern.rate[lane] = edit.rate;
    if (edit.velocities)
        pattern.vel[lane] = *edit.velocities;
    if (edit.pitches)
        pattern.pitch[lane] = *edit.pitches;
    if (edit.fillSteps)
        pattern.fill[lane] = *edit.fillSteps;
    if (edit.fillAccents)
        pattern.fillAccents[lane] = *edit.fillAccents;
    if (edit.fillVelocities)
        pattern.fillVel[lane] = *edit.fillVelocities;
    if (edit.fillPitches)
        pattern.fillPitch[lane] = *edit.fillPitches;
}

void seqLane(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    processor.takeAudioChoice();
    if (const auto edit = readLaneEdit(args))
        processor.editPattern([&](Pattern& pattern) { applyLaneEdit(pattern, *edit); });
}

void seqMutes(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (hasArgument(args, 0))
        processor.setMutes(slotMaskArgument(args));
}

// Solos are a field of the sequencer settings, so they go through editSettings, whereas the mutes
// have their own setter.
void seqSolos(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (!hasArgument(args, 0))
        return;
    const int solos = slotMaskArgument(args);
    processor.editSettings(
        [solos](SequencerSettings& settings) { settings.solos = static_cast<std::uint16_t>(solos); });
}

void seqBpm(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (hasArgument(args, 0))
        processor.editSettings([bpm = argumentDouble(args, 0)](SequencerSettings& settings) { settings.bpm = bpm; });
}

void seqSwing(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (hasArgument(args, 0))
        processor.editSettings(
            [swing = argumentDouble(args, 0)](SequencerSettings& settings) { settings.swing = swing; });
}

void seqAccent(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (hasArgument(args, 0))
        processor.editSettings(
            [amount = argumentDouble(args, 0)](SequencerSettings& settings) { settings.accentAmount = amount; });
}

void seqEnabled(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (hasArgument(args, 0))
        processor.editSettings(
            [enabled = argumentBool(args, 0)](SequencerSettings& settings) { settings.enabled = enabled; });
}

void fillEvery(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (hasArgument(args, 0))
        processor.setFillEvery(argumentInt(args, 0), true);
}

// Only the exact text "play" starts the transport; any other argument stops it.
void transport(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (!hasArgument(args, 0))
        return;
    if (argumentText(args, 0) == "play")
        processor.play();
    else
        processor.stop();
}

// The processor takes a slot mask, not an index: slot 3 is sent as 1 << 3 = 8.
void audition(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (hasArgument(args, 0))
        processor.requestAudition(1 << slotForInstrument(argumentInstrument(args, 0)));
}
} // namespace marrow
