#pragma once

#include "processor/KitValues.h"
#include "processor/SampleRef.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace marrow
{
// What a kit is made of, on a processor's parameters: every ranged parameter
// except `note_map`, the "mute_" switches, `fill` and `fill_every`, that is
// every sound, effect and master parameter.

bool isKitParameter(const juce::String& id);

// Each kit parameter's current value, rounded.
KitValues currentKitValues(const juce::AudioProcessor& processor);

// Every kit parameter: from `partial` where it has the id, otherwise the
// parameter's default; clamped to the parameter's range. Ids that name no
// kit parameter are dropped.
KitValues kitValuesFrom(const juce::AudioProcessor& processor, const KitValues& partial);

// The complete values of factory kit `index`; the defaults outside the table.
KitValues factoryKitValues(const juce::AudioProcessor& processor, int index);

// Sets the kit parameters to `kitValuesFrom(partial)`. A parameter that
// already holds its value is left alone: no gesture, no notification.
void applyKit(juce::AudioProcessor& processor, const KitValues& partial);

// Where a kit comes from. Files and the page spell it "f", "u" or "".
enum class KitSource
{
    none,
    factory,
    user,
};

// "f", "u" or "" for none.
juce::String kitSourceCode(KitSource source);

// The source a code names; none for anything but "f" and "u".
KitSource kitSourceFromCode(const juce::String& code);

// The current kit: where it comes from, its name ("Custom" when the sound matches no kit) and, when known,
// the complete values and the samples it had when it was loaded or saved.
struct KitState
{
    KitSource source = KitSource::none;
    juce::String name;
    bool hasReference = false;
    KitValues reference;
    KitSamples referenceSamples;
};

// The kit identity a saved state carries: `kitSrc`, `kitName`, `kitEdited`.
struct StoredKitIdentity
{
    KitSource source = KitSource::none;
    juce::String name;
    bool edited = true;
};

// The processor's tracking of the current kit, guarded by the processor's
// kit lock. After a state was read it is unresolved: the stored identity is
// kept as it came until the kit is matched against the factory table and the
// kit folder.
struct KitTracking
{
    KitState current;
    bool resolved = true;
    bool storedEdited = true;
};

// The longest kit name; longer stored names are cut.
inline constexpr int maximumKitNameLength = 40;
} // namespace marrow
