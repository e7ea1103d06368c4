/*
 * Converts the per-step details of a pattern to hexadecimal text and back. Two templates, rowText
 * and readRow, do the work for rows of either length, and the public overloads only pick the row
 * type. Locks take a path of their own because they hold lockCount bytes per step; the other kinds
 * go through the table entry that byteKind returns. readStepDetails and writeStepDetails loop over
 * lanes and kinds, and both build their attribute names through attributeName so that reading and
 * writing agree.
 */
#include "processor/StateStepDetails.h"

#include "processor/StateText.h"
#include "sequencer/StepDetails.h"

#include <algorithm>

namespace marrow
{
namespace
{
// One kind of detail held in one byte per step: the byte of a step, and
// which bytes a row may hold.
struct ByteKind
{
    std::uint8_t (*get)(const StepDetail&);
    void (*set)(StepDetail&, std::uint8_t);
    bool (*valid)(std::uint8_t);
};

// Must not be called for locks: the switch would hand back the chance entry. rowText and readRow
// both branch on locks before they get here. The returned reference stays valid because the tables
// are static.
const ByteKind& byteKind(DetailKind kind)
{
    static constexpr ByteKind chance{[](const StepDetail& d) { return d.probability; },
                                     [](StepDetail& d, std::uint8_t b) { d.probability = b; },
                                     [](std::uint8_t b) { return b <= neutralProbability; }};
    static constexpr ByteKind condition{[](const StepDetail& d) { return d.condition; },
                                        [](StepDetail& d, std::uint8_t b) { d.condition = b; },
                                        [](std::uint8_t b) { return isConditionCode(b); }};
    // Only the one form a ratchet is stored in.
    static constexpr ByteKind ratchet{[](const StepDetail& d) { return d.ratchet; },
                                      [](StepDetail& d, std::uint8_t b) { d.ratchet = b; },
                                      [](std::uint8_t b) { return normalRatchet(b) == b; }};
    // The signed offset travels as its two's complement byte: -1 is stored as ff and -12 as f4.
    // The check casts back before comparing, so f4 passes as -12 while 0d, which is 13, is
    // refused.
    static constexpr ByteKind timing{[](const StepDetail& d) { return static_cast<std::uint8_t>(d.timing); },
                                     [](StepDetail& d, std::uint8_t b) { d.timing = static_cast<std::int8_t>(b); },
                                     [](std::uint8_t b) {
                                         const auto t = static_cast<std::int8_t>(b);
                                         return t >= -maxTimingOffset && t <= maxTimingOffset;
                                     }};
    switch (kind)
    {
    case DetailKind::condition:
        return condition;
    case DetailKind::ratchet:
        return ratchet;
    case DetailKind::timing:
        return timing;
    case DetailKind::chance:
    case DetailKind::locks:
        break;
    }
    return chance;
}

bool validLock(std::uint8_t value)
{
    // Bytes 128 to 254 are refused; above 127 only the unlocked marker may stand.
    return value <= 127 || value == notLocked;
}

template <std::size_t steps>
juce::String rowText(DetailKind kind, const std::array<StepDetail, steps>& row)
{
    if (kind == DetailKind::locks)
    {
        std::array<std::uint8_t, steps * lockCount> bytes{};
        for (std::size_t s = 0; s < steps; ++s)
            std::copy(row[s].locks.begin(), row[s].locks.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(s * lockCount));
        if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == notLocked; }))
            return {};
        return hexBytes(bytes);
    }
    const ByteKind& byte = byteKind(kind);
    std::array<std::uint8_t, steps> bytes{};
    for (std::size_t s = 0; s < steps; ++s)
        bytes[s] = byte.get(row[s]);
    // Taken from a default StepDetail, so this test follows the struct's own defaults.
    const std::uint8_t neutral = byte.get(StepDetail{});
    if (std::all_of(bytes.begin(), bytes.end(), [neutral](std::uint8_t b) { return b == neutral; }))
        return {};
    return hexBytes(bytes);
}

template <std::size_t steps>
bool readRow(DetailKind kind, const juce::String& text, std::array<StepDetail, steps>& row)
{
    const StepDetail neutral;
    if (kind == DetailKind::locks)
    {
        // Parsed and checked in a local array first, so a refused text leaves the row as it was.
        std::array<std::uint8_t, steps * lockCount> bytes{};
        if (text.isEmpty())
            bytes.fill(notLocked);
        else if (!parseHexBytes(text, bytes, 0, 255) || !std::all_of(bytes.begin(), bytes.end(), validLock))
            return false;
        for (std::size_t s = 0; s < steps; ++s)
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * lockCount), lockCount, row[s].locks.begin());
        return true;
    }
    const ByteKind& byte = byteKind(kind);
    // The parser's limits of 0 to 255 let every byte through; the kind's own check then decides,
    // on the raw byte even for timing.
    std::array<std::uint8_t, steps> bytes{};
    if (text.isEmpty())
        bytes.fill(byte.get(neutral));
    else if (!parseHexBytes(text, bytes, 0, 255) || !std::all_of(bytes.begin(), bytes.end(), byte.valid))
        return false;
    // Sets one field per step, so the rows of several kinds can be read into the same details one
    // after another.
    for (std::size_t s = 0; s < steps; ++s)
        byte.set(row[s], bytes[s]);
    return true;
}

juce::String attributeName(DetailKind kind, bool fillRow, int lane)
{
    return detailAttributePrefix(kind, fillRow) + juce::String(lane);
}
} // namespace

juce::String detailRowText(DetailKind kind, const Pattern::DetailRow& row)
{
    return rowText(kind, row);
}

juce::String detailRowText(DetailKind kind, const Pattern::FillDetailRow& row)
{
    return rowText(kind, row);
}

bool readDetailRow(DetailKind kind, const juce::String& text, Pattern::DetailRow& row)
{
    return readRow(kind, text, row);
}

bool readDetailRow(DetailKind kind, const juce::String& text, Pattern::FillDetailRow& row)
{
    return readRow(kind, text, row);
}

const char* detailAttributePrefix(DetailKind kind, bool fillRow)
{
    const auto index = static_cast<std::size_t>(kind);
    // Both halves of the table follow the enum's order: timing is index 3, so its fill row is 3 +
    // 5 = 8, ftiming. A new kind has to take the same place in each half.
    return stepDetailPrefixes[fillRow ? index + detailKinds.size() : index];
}

bool readStepDetails(const juce::XmlElement& element, Pattern& pattern)
{
    for (int lane = 0; lane < laneCount; ++lane)
        for (const DetailKind kind : detailKinds)
        {
            const auto main = attributeName(kind, false, lane);
            const auto fill = attributeName(kind, true, lane);
            // Present but empty is refused here, although readDetailRow would take it as neutral.
            // An absent attribute changes nothing, so those details keep what the pattern held on
            // entry.
            if (element.hasAttribute(main)
                && (element.getStringAttribute(main).isEmpty()
                    || !readDetailRow(kind, element.getStringAttribute(main),
                                      pattern.details[static_cast<std::size_t>(lane)])))
                return false;
            if (element.hasAttribute(fill)
                && (element.getStringAttribute(fill).isEmpty()
                    || !readDetailRow(kind, element.getStringAttribute(fill),
                                      pattern.fillDetails[static_cast<std::size_t>(lane)])))
                return false;
        }
    return true;
}

void writeStepDetails(juce::ValueTree& tree, const Pattern& pattern)
{
    for (int lane = 0; lane < laneCount; ++lane)
        for (const bool fillRow : {false, true})
            for (const DetailKind kind : detailKinds)
            {
                const auto l = static_cast<std::size_t>(lane);
                const auto text =
                    fillRow ? detailRowText(kind, pattern.fillDetails[l]) : detailRowText(kind, pattern.details[l]);
                // Neutral rows must be skipped, since readStepDetails refuses an empty attribute.
                if (text.isNotEmpty())
                    tree.setProperty(attributeName(kind, fillRow, lane), text, nullptr);
            }
}
} // namespace marrow
