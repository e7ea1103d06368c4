#include "processor/OrvikProcessor.h"

#include "library/KitFiles.h"
#include "processor/FactoryKits.h"

// The processor's tracking of the current kit: which kit the sound came from
// and the values that kit had, so that the page can show whether the sound
// was edited since.

namespace marrow
{
namespace
{
std::optional<int> factoryKitNamed(const juce::String& name)
{
    for (int index = 0; index < factoryKitCount(); ++index)
    {
        const auto kitName = factoryKitName(index);
        if (name == juce::String::fromUTF8(kitName.data(), static_cast<int>(kitName.size())))
            return index;
    }
    return std::nullopt;
}
} // namespace

void OrvikProcessor::setKitState(const juce::String& source, const juce::String& name,
                                 std::optional<KitValues> reference)
{
    const juce::ScopedLock guard(kitLock);
    kit.current.source = source;
    kit.current.name = name;
    kit.current.hasReference = reference.has_value();
    kit.current.reference = reference ? std::move(*reference) : KitValues{};
    kit.resolved = true;
}

KitState OrvikProcessor::kitState()
{
    resolveKit();
    const juce::ScopedLock guard(kitLock);
    return kit.current;
}

void OrvikProcessor::resolveKit()
{
    juce::String source;
    juce::String name;
    {
        const juce::ScopedLock guard(kitLock);
        if (kit.resolved)
            return;
        source = kit.current.source;
        name = kit.current.name;
    }

    const KitValues current = currentKitValues();
    bool found = false;
    KitValues reference;
    if (name.isNotEmpty())
    {
        if (source == "f")
        {
            if (const auto index = factoryKitNamed(name))
            {
                reference = factoryKitValues(*index);
                found = true;
            }
        }
        else if (source == "u")
        {
            const auto folder = kitFolder();
            KitValues values;
            if (loadKit(folder, name, values))
            {
                reference = kitValuesFrom(values);
                if (const auto listed = findKitName(folder, name); listed.isNotEmpty())
                    name = listed;
                found = true;
            }
        }
    }
    else
    {
        for (int index = 0; index < factoryKitCount() && !found; ++index)
        {
            if (factoryKitValues(index) == current)
            {
                source = "f";
                name = juce::String::fromUTF8(factoryKitName(index).data(),
                                              static_cast<int>(factoryKitName(index).size()));
                found = true;
            }
        }
        if (!found)
        {
            const auto folder = kitFolder();
            for (const auto& userKit : listKits(folder))
            {
                KitValues values;
                if (loadKit(folder, userKit, values) && kitValuesFrom(values) == current)
                {
                    source = "u";
                    name = userKit;
                    found = true;
                    break;
                }
            }
        }
        if (found)
            reference = current;
        else
        {
            source.clear();
            name = "Custom";
        }
    }

    const juce::ScopedLock guard(kitLock);
    kit.current = {source, name, found, found ? std::move(reference) : KitValues{}};
    kit.resolved = true;
}

juce::File OrvikProcessor::kitFolder()
{
    const juce::ScopedLock guard(folderLock);
    if (!kitFolderPath)
        kitFolderPath = marrow::kitFolder();
    return *kitFolderPath;
}

void OrvikProcessor::useKitFolder(const juce::File& folder)
{
    const juce::ScopedLock guard(folderLock);
    kitFolderPath = folder;
}
} // namespace marrow
