/*
 * Carries out the kit commands: save, delete, load, identify and import. Each works on the kit
 * folder and on the processor, whose kit state records the source, name, values and samples of the
 * current kit. Commands that change the sound apply the values first, then the samples, then set
 * the state, and answer with the reload flag set. Saving and deleting leave the sound alone and
 * touch only the folder and the state. The imports all end in kitImportValues, which writes the
 * kit to the folder before it changes the processor.
 */
#include "library/KitCommands.h"

#include "library/KitBundle.h"
#include "library/KitFiles.h"
#include "processor/FactoryKits.h"
#include "processor/OrvikProcessor.h"

namespace marrow
{
namespace
{
KitCommandResult saveCurrentSoundAs(OrvikProcessor& processor, const juce::String& name)
{
    // Values and samples are taken once, so the file and the kit state describe the same sound.
    const KitValues values = processor.currentKitValues();
    const KitSamples samples = processor.currentKitSamples();
    const auto saved = saveKit(processor.kitFolder(), name, values, samples);
    if (saved.isEmpty())
        return {"Can't write the kit"};
    // The state takes the name saveKit returned, not the one asked for. Nothing is applied, as
    // this sound is already playing.
    processor.setKitState(KitSource::user, saved, values, samples);
    return {"Saved " + saved};
}

// "Loaded Acid", followed by what keeps a sample from playing.
juce::String withSampleProblems(const juce::String& message, const juce::String& problems)
{
    return problems.isEmpty() ? message : message + ". " + problems;
}
} // namespace

KitCommandResult kitSave(OrvikProcessor& processor)
{
    const auto current = processor.kitState();
    // Only a user kit can be saved under its own name; for a factory kit or "Custom" the command
    // does nothing.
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
    // Case is ignored, so a current "acid" counts as the listed "Acid". The sound stays as it is
    // but no longer belongs to a kit, hence "Custom" without values.
    if (current.source == KitSource::user && current.name.equalsIgnoreCase(listed))
        processor.setKitState(KitSource::none, "Custom", std::nullopt, {});
    return {"Deleted " + listed};
}

KitCommandResult kitLoad(OrvikProcessor& processor, KitSource source, const juce::String& name)
{
    if (source == KitSource::factory)
    {
        for (int index = 0; index < factoryKitCount(); ++index)
        {
            const auto kitName = factoryKitName(index);
            // Factory names must match exactly, case included. The text is built from pointer and
            // length, so it need not end in a zero.
            if (name != juce::String::fromUTF8(kitName.data(), static_cast<int>(kitName.size())))
                continue;
            const KitValues values = processor.factoryKitValues(index);
            processor.applyKit(values);
            // Empty samples are applied too, so that none from the previous kit play on.
            processor.applyKitSamples({});
            processor.setKitState(KitSource::factory, name, values, {});
            return {"Loaded " + name, true};
        }
    }
    else if (source == KitSource::user)
    {
        const auto folder = processor.kitFolder();
        KitValues values;
        KitSamples samples;
        if (loadKit(folder, name, values, &samples))
        {
            const KitValues complete = processor.kitValuesFrom(values);
            const auto listed = findKitName(folder, name);
            const auto shown = listed.isNotEmpty() ? listed : name;
            processor.applyKit(complete);
            // A sample that cannot be used does not stop the load: the problem is added to the
            // message, and the state still holds the reference as the kit file gave it.
            const auto problems = processor.applyKitSamples(samples);
            processor.setKitState(KitSource::user, shown, complete, samples);
            return {withSampleProblems("Loaded " + shown, problems), true};
        }
    }
    return {"Can't find " + name};
}

// Sets the kit state without applying anything: the current sound stays, and only the kit it is
// measured against changes. A name that is not found, or a kit that cannot be loaded, gives
// "Custom".
void kitIdentify(OrvikProcessor& processor, KitSource source, const juce::String& name)
{
    if (source == KitSource::factory)
        for (int index = 0; index < factoryKitCount(); ++index)
        {
            const auto kitName = factoryKitName(index);
            if (name == juce::String::fromUTF8(kitName.data(), static_cast<int>(kitName.size())))
            {
                processor.setKitState(KitSource::factory, name, processor.factoryKitValues(index), {});
                return;
            }
        }
    if (source == KitSource::user)
    {
        const auto folder = processor.kitFolder();
        KitValues values;
        KitSamples samples;
        if (loadKit(folder, name, values, &samples))
        {
            const auto listed = findKitName(folder, name);
            processor.setKitState(KitSource::user, listed.isNotEmpty() ? listed : name, processor.kitValuesFrom(values),
                                  samples);
            return;
        }
    }
    processor.setKitState(KitSource::none, "Custom", std::nullopt, {});
}

KitCommandResult kitImport(OrvikProcessor& processor, const juce::String& text, const juce::String& fileBaseName)
{
    juce::String name;
    KitValues values;
    KitSamples samples;
    if (const auto refusal = readKitImport(text, name, values, &samples); refusal.isNotEmpty())
        return {refusal};
    // The name inside the text comes first; the file's name is used only when the text has none.
    return kitImportValues(processor, name.isNotEmpty() ? name : fileBaseName, values, samples);
}

KitCommandResult kitImportValues(OrvikProcessor& processor, const juce::String& name, const KitValues& values,
                                 const KitSamples& samples)
{
    const KitValues complete = processor.kitValuesFrom(values);
    const auto folder = processor.kitFolder();
    // Saving comes before applying, so a kit that cannot be written leaves the current sound and
    // state unchanged. uniqueKitName picks the name, so that importing does not overwrite a kit
    // already there.
    const auto saved = saveKit(folder, uniqueKitName(folder, name), complete, samples);
    if (saved.isEmpty())
        return {"Can't write the kit"};
    processor.applyKit(complete);
    const auto problems = processor.applyKitSamples(samples);
    processor.setKitState(KitSource::user, saved, complete, samples);
    return {withSampleProblems("Imported " + saved, problems), true};
}

// An empty File stands for "no kit folder" and is passed on as such, so callers must test for it
// before using the result.
juce::File samplesFolder(OrvikProcessor& processor)
{
    const auto kits = processor.kitFolder();
    return kits != juce::File() ? kits.getChildFile("Samples") : juce::File();
}

KitCommandResult kitImportBundle(OrvikProcessor& processor, const juce::File& bundle)
{
    const auto folder = samplesFolder(processor);
    if (folder == juce::File())
        return {"Can't write the kit"};
    // Lives until the end of the function: the sample files are already in the folder when the kit
    // is saved, and can still be taken back if that fails.
    FolderSampleSink sink(folder);
    const auto reading = readKitBundleFile(bundle, sink);
    if (!reading.content)
        return {reading.message};
    const auto& content = *reading.content;
    auto result =
        kitImportValues(processor, content.name.isNotEmpty() ? content.name : bundle.getFileNameWithoutExtension(),
                        content.values, content.samples);
    // The reload flag is set only when the import succeeded. Otherwise no kit refers to the new
    // sample files and they are removed; those that were there before stay.
    if (!result.reload)
        sink.discardAll();
    return result;
}
} // namespace marrow
