#include "library/KitCommands.h"

#include "library/KitFiles.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
namespace
{
KitCommandResult saveCurrentSoundAs(OrvikProcessor& processor, const juce::String& name)
{
    const KitValues values = processor.currentKitValues();
    const auto saved = saveKit(processor.kitFolder(), name, values);
    if (saved.isEmpty())
        return {"Can't write the kit"};
    processor.setKitState(KitSource::user, saved, values);
    return {"Saved " + saved};
}
} // namespace

KitCommandResult kitSave(OrvikProcessor& processor)
{
    const auto current = processor.kitState();
    if (current.source != KitSource::user || current.name.isEmpty())
        return {};
    return saveCurrentSoundAs(processor, current.name);
}

KitCommandResult kitSaveAs(OrvikProcessor& processor, const juce::String& name)
{
    const auto sanitised = sanitizeKitName(name);
    if (sanitised.isEmpty())
        return {"Type a name"};
    return saveCurrentSoundAs(processor, sanitised);
}

KitCommandResult kitDelete(OrvikProcessor& processor, const juce::String& name)
{
    const auto folder = processor.kitFolder();
    const auto listed = findKitName(folder, name);
    if (listed.isEmpty() || !deleteKit(folder, listed))
        return {"Can't delete " + name};
    const auto current = processor.kitState();
    if (current.source == KitSource::user && current.name.equalsIgnoreCase(listed))
        processor.setKitState(KitSource::none, "Custom", std::nullopt);
    return {"Deleted " + listed};
}

KitCommandResult kitLoad(OrvikProcessor& processor, KitSource source, const juce::String& name)
{
    if (source == KitSource::factory)
    {
        for (int index = 0; index < factoryKitCount(); ++index)
        {
            const auto kitName = factoryKitName(index);
            if (name != juce::String::fromUTF8(kitName.data(), static_cast<int>(kitName.size())))
                continue;
            const KitValues values = processor.factoryKitValues(index);
            processor.applyKit(values);
            processor.setKitState(KitSource::factory, name, values);
            return {"Loaded " + name, true};
        }
    }
    else if (source == KitSource::user)
    {
        const auto folder = processor.kitFolder();
        KitValues values;
        if (loadKit(folder, name, values))
        {
            const KitValues complete = processor.kitValuesFrom(values);
            const auto listed = findKitName(folder, name);
            const auto shown = listed.isNotEmpty() ? listed : name;
            processor.applyKit(complete);
            processor.setKitState(KitSource::user, shown, complete);
            return {"Loaded " + shown, true};
        }
    }
    return {"Can't find " + name};
}

void kitIdentify(OrvikProcessor& processor, KitSource source, const juce::String& name)
{
    if (source == KitSource::factory)
        for (int index = 0; index < factoryKitCount(); ++index)
        {
            const auto kitName = factoryKitName(index);
            if (name == juce::String::fromUTF8(kitName.data(), static_cast<int>(kitName.size())))
            {
                processor.setKitState(KitSource::factory, name, processor.factoryKitValues(index));
                return;
            }
        }
    if (source == KitSource::user)
    {
        const auto folder = processor.kitFolder();
        KitValues values;
        if (loadKit(folder, name, values))
        {
            const auto listed = findKitName(folder, name);
            processor.setKitState(KitSource::user, listed.isNotEmpty() ? listed : name,
                                  processor.kitValuesFrom(values));
            return;
        }
    }
    processor.setKitState(KitSource::none, "Custom", std::nullopt);
}

KitCommandResult kitImport(OrvikProcessor& processor, const juce::String& text, const juce::String& fileBaseName)
{
    juce::String name;
    KitValues values;
    if (const auto refusal = readKitImport(text, name, values); refusal.isNotEmpty())
        return {refusal};
    const KitValues complete = processor.kitValuesFrom(values);
    const auto folder = processor.kitFolder();
    const auto saved = saveKit(folder, uniqueKitName(folder, name.isNotEmpty() ? name : fileBaseName), complete);
    if (saved.isEmpty())
        return {"Can't write the kit"};
    processor.applyKit(complete);
    processor.setKitState(KitSource::user, saved, complete);
    return {"Imported " + saved, true};
}
} // namespace marrow
