/*
 * Ties each sound parameter's atomic value in the tree to an engine handle, then sends values by
 * comparing them with the last one sent. The constructor does the lookups by id and the
 * allocation, so the two noexcept methods just walk a finished list. Both share `lastForwarded`:
 * forwardChanges relies on it, while resendAll ignores it and refreshes it, so resendAll must run
 * between an engine's re-initialisation and the next forwardChanges.
 */
#include "processor/ParameterForwarding.h"

#include "catalogue/ParameterCatalogue.h"

namespace marrow
{
namespace
{
constexpr std::string_view noteMapId = "note_map";
}

ParameterForwarding::ParameterForwarding(const juce::AudioProcessorValueTreeState& tree, const SoundEngine& engine)
{
    const auto catalogue = parameterCatalogue();
    list.reserve(catalogue.size());
    for (const auto& info : catalogue)
    {
        if (info.id == noteMapId)
            continue;
        const juce::String id = juce::String::fromUTF8(info.id.data(), static_cast<int>(info.id.size()));
        auto* parameter = tree.getParameter(id);
        const auto* value = tree.getRawParameterValue(id);
        if (parameter == nullptr || value == nullptr)
            continue;

        Entry entry{};
        entry.id = info.id;
        entry.handle = SoundEngine::findParameter(info.id);
        if (!entry.handle.isValid())
            continue;
        entry.value = value;
        entry.defaultPosition = parameter->convertFrom0to1(parameter->getDefaultValue());
        // A fresh engine already holds its defaults, so the first forwardChanges sends just the
        // parameters that have moved off them.
        entry.lastForwarded = entry.defaultPosition;
        float physical = 0.0f;
        entry.defaultPhysical = SoundEngine::getParameter(engine, info.id, physical) ? physical : 0.0f;
        list.push_back(entry);
    }
}

void ParameterForwarding::forwardChanges(SoundEngine& engine) noexcept
{
    for (auto& entry : list)
    {
        const float value = entry.value->load(std::memory_order_relaxed);
        if (value == entry.lastForwarded)
            continue;
        SoundEngine::setParameterPosition(engine, entry.handle, value);
        // Must follow the position call, which would otherwise replace the exact value with the
        // quantised one.
        if (value == entry.defaultPosition)
            SoundEngine::setParameter(engine, entry.handle, entry.defaultPhysical);
        entry.lastForwarded = value;
    }
}

void ParameterForwarding::resendAll(SoundEngine& engine) noexcept
{
    for (auto& entry : list)
    {
        const float value = entry.value->load(std::memory_order_relaxed);
        if (value != entry.defaultPosition)
            SoundEngine::setParameterPosition(engine, entry.handle, value);
        entry.lastForwarded = value;
    }
}
} // namespace marrow
