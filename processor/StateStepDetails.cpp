#include "processor/StateStepDetails.h"

#include "processor/StateText.h"
#include "sequencer/StepDetails.h"

#include <algorithm>

namespace marrow
{
namespace
{
juce::String rowName(const char* prefix, int lane)
{
    return prefix + juce::String(lane);
}

// One kind of detail, one byte per step: the rows' names, the byte of a
// step, and which bytes a row may hold.
struct Kind
{
    const char* main;
    const char* fill;
    std::uint8_t (*get)(const StepDetail&);
    void (*set)(StepDetail&, std::uint8_t);
    bool (*valid)(std::uint8_t);
};

bool validProbability(std::uint8_t value)
{
    return value <= neutralProbability;
}

bool validCondition(std::uint8_t value)
{
    return isConditionCode(value);
}

// Only the one form a ratchet is stored in.
bool validRatchet(std::uint8_t value)
{
    return normalRatchet(value) == value;
}

bool validTiming(std::uint8_t value)
{
    const auto timing = static_cast<std::int8_t>(value);
    return timing >= -maxTimingOffset && timing <= maxTimingOffset;
}

bool validLock(std::uint8_t value)
{
    return value <= 127 || value == notLocked;
}

template <std::size_t steps>
bool readRow(const juce::XmlElement& element, const juce::String& name, const Kind& kind,
             std::array<StepDetail, steps>& row)
{
    if (!element.hasAttribute(name))
        return true;
    std::array<std::uint8_t, steps> bytes{};
    if (!parseHexBytes(element.getStringAttribute(name), bytes, 0, 255))
        return false;
    if (!std::all_of(bytes.begin(), bytes.end(), kind.valid))
        return false;
    for (std::size_t s = 0; s < steps; ++s)
        kind.set(row[s], bytes[s]);
    return true;
}

template <std::size_t steps>
bool readLocks(const juce::XmlElement& element, const juce::String& name, std::array<StepDetail, steps>& row)
{
    if (!element.hasAttribute(name))
        return true;
    std::array<std::uint8_t, steps * lockCount> bytes{};
    if (!parseHexBytes(element.getStringAttribute(name), bytes, 0, 255)
        || !std::all_of(bytes.begin(), bytes.end(), validLock))
        return false;
    for (std::size_t s = 0; s < steps; ++s)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(s * lockCount), lockCount, row[s].locks.begin());
    return true;
}

constexpr std::array<Kind, 4> kinds{{
    {"prob", "fprob", [](const StepDetail& d) { return d.probability; },
     [](StepDetail& d, std::uint8_t b) { d.probability = b; }, validProbability},
    {"cond", "fcond", [](const StepDetail& d) { return d.condition; },
     [](StepDetail& d, std::uint8_t b) { d.condition = b; }, validCondition},
    {"ratchet", "fratchet", [](const StepDetail& d) { return d.ratchet; },
     [](StepDetail& d, std::uint8_t b) { d.ratchet = b; }, validRatchet},
    {"timing", "ftiming", [](const StepDetail& d) { return static_cast<std::uint8_t>(d.timing); },
     [](StepDetail& d, std::uint8_t b) { d.timing = static_cast<std::int8_t>(b); }, validTiming},
}};

template <std::size_t steps>
void writeRows(juce::ValueTree& tree, int lane, const std::array<StepDetail, steps>& row, bool fillRow)
{
    for (const Kind& kind : kinds)
    {
        std::array<std::uint8_t, steps> bytes{};
        for (std::size_t s = 0; s < steps; ++s)
            bytes[s] = kind.get(row[s]);
        const std::uint8_t neutral = kind.get(StepDetail{});
        if (std::all_of(bytes.begin(), bytes.end(), [neutral](std::uint8_t b) { return b == neutral; }))
            continue;
        tree.setProperty(rowName(fillRow ? kind.fill : kind.main, lane), hexBytes(bytes), nullptr);
    }

    std::array<std::uint8_t, steps * lockCount> locks{};
    for (std::size_t s = 0; s < steps; ++s)
        std::copy(row[s].locks.begin(), row[s].locks.end(), locks.begin() + static_cast<std::ptrdiff_t>(s * lockCount));
    if (!std::all_of(locks.begin(), locks.end(), [](std::uint8_t b) { return b == notLocked; }))
        tree.setProperty(rowName(fillRow ? "flocks" : "locks", lane), hexBytes(locks), nullptr);
}
} // namespace

bool readStepDetails(const juce::XmlElement& element, Pattern& pattern)
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        auto& main = pattern.details[static_cast<std::size_t>(lane)];
        auto& fill = pattern.fillDetails[static_cast<std::size_t>(lane)];
        for (const Kind& kind : kinds)
            if (!readRow(element, rowName(kind.main, lane), kind, main)
                || !readRow(element, rowName(kind.fill, lane), kind, fill))
                return false;
        if (!readLocks(element, rowName("locks", lane), main) || !readLocks(element, rowName("flocks", lane), fill))
            return false;
    }
    return true;
}

void writeStepDetails(juce::ValueTree& tree, const Pattern& pattern)
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        writeRows(tree, lane, pattern.details[static_cast<std::size_t>(lane)], false);
        writeRows(tree, lane, pattern.fillDetails[static_cast<std::size_t>(lane)], true);
    }
}
} // namespace marrow
