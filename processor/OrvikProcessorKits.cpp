/*
 * Records a kit's source, name, reference values and samples under the kit lock, and works them
 * out on demand when they are still unresolved. Setting a kit marks the record resolved at once;
 * reading it resolves first, then returns a copy. Resolving copies the source and name out under
 * the lock, searches the factory table and the user's kits without it, and takes it again to store
 * the result.
 */
#include "processor/OrvikProcessor.h"

#include "processor/FactoryKits.h"

// The processor's tracking of the current kit: which kit the sound came from
// and the values that kit had, so that the page can show whether the sound
// was edited since.

namespace marrow
{
namespace
{
// Compares exactly and returns the first match. The length is passed along because the name comes
// as data and size.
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

void OrvikProcessor::setKitState(KitSource source, const juce::String& name, std::optional<KitValues> reference,
                                 const KitSamples& samples)
{
    const juce::ScopedLock guard(kitLock);
    kit.current.source = source;
    kit.current.name = name;
    kit.current.hasReference = reference.has_value();
    // Moving the value out leaves the optional engaged, so the test on the next line still sees
    // whether a reference was given. Without one, the samples are dropped too.
    kit.current.reference = reference ? std::move(*reference) : KitValues{};
    kit.current.referenceSamples = reference ? samples : KitSamples{};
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
    KitSource source;
    juce::String name;
    {
        const juce::ScopedLock guard(kitLock);
        if (kit.resolved)
            return;
        source = kit.current.source;
        name = kit.current.name;
    }

    const KitValues current = currentKitValues();
    const KitSamples currentSamples = currentKitSamples();
    const auto kits = userKits();
    bool found = false;
    KitValues reference;
    KitSamples referenceSamples;
    // A named kit is looked up by name alone, and its stored values become the reference even if
    // the current sound differs. If the lookup fails, source and name stay as they were, without a
    // reference.
    if (name.isNotEmpty())
    {
        if (source == KitSource::factory)
        {
            if (const auto index = factoryKitNamed(name))
            {
                reference = factoryKitValues(*index);
                found = true;
            }
        }
        else if (source == KitSource::user && kits != nullptr)
        {
            if (auto userKit = kits->find(name))
            {
                reference = kitValuesFrom(userKit->values);
                referenceSamples = userKit->samples;
                name = userKit->name;
                found = true;
            }
        }
    }
    else
    {
        for (int index = 0; index < factoryKitCount() && !found; ++index)
        {
            // Factory kits carry no samples, so equal values match only while the user has none in
            // place.
            if (factoryKitValues(index) == current && currentSamples == KitSamples{})
            {
                source = KitSource::factory;
                name = juce::String::fromUTF8(factoryKitName(index).data(),
                                              static_cast<int>(factoryKitName(index).size()));
                found = true;
            }
        }
        if (!found && kits != nullptr)
        {
            // The first kit equal in both values and samples wins; only the names listed within
            // maximumListedKits are tried.
            for (const auto& userKitName : kits->names(maximumListedKits).names)
            {
                const auto userKit = kits->find(userKitName);
                if (userKit && kitValuesFrom(userKit->values) == current && userKit->samples == currentSamples)
                {
                    source = KitSource::user;
                    name = userKit->name;
                    found = true;
                    break;
                }
            }
        }
        if (found)
        {
            // A match here means equality, so the current sound itself serves as the reference.
            reference = current;
            referenceSamples = currentSamples;
        }
        else
        {
            source = KitSource::none;
            name = "Custom";
        }
    }

    const juce::ScopedLock guard(kitLock);
    kit.current = {source, name, found, found ? std::move(reference) : KitValues{},
                   found ? referenceSamples : KitSamples{}};
    kit.resolved = true;
}

juce::File OrvikProcessor::kitFolder()
{
    const auto kits = userKits();
    return kits != nullptr ? kits->folder() : juce::File();
}
} // namespace marrow
