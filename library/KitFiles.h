#pragma once

#include "processor/KitValues.h"
#include "processor/SampleRef.h"

#include <juce_core/juce_core.h>

namespace marrow
{
// User kits: one JSON file per kit, "<name>.kit", directly in the kit folder.
// Kit names are looked up ignoring letter case; a file keeps the case it was
// saved with. Every operation takes the folder; its listing is kept by
// KitListing (library/KitListing.h), which sees every change.

// The largest kit file that is read (loading and importing).
inline constexpr juce::int64 maximumKitFileBytes = 1024 * 1024;

// A kit name that can only ever name a file directly in the kit folder and
// shows as it reads: trimmed; control characters (C0, DEL, C1), the
// characters that turn text around or break lines (isControlOrLayoutCharacter)
// and / \ : * ? " < > | replaced by "-"; leading dots removed; at most 40
// characters. May be empty.
juce::String sanitizeKitName(const juce::String& text);

// The kit folder, created: "Marrow Works/Tavro/Kits" below the per-user
// application data folder (~/.config), preferring the real home folder from
// the user database when the process was given a home folder of its own.
juce::File kitFolder();

// The same choice with the two candidates given: `realHome` (may be File())
// is taken when "Marrow Works" can be created and written below its
// ".config" folder, otherwise `applicationData`.
juce::File kitFolderBelow(const juce::File& applicationData, const juce::File& realHome);

// Kit names in the folder (files "*.kit", hidden files skipped), sorted
// ignoring case. Stale temporary files of a save cut short are removed when
// the folder is listed (KitListing).
juce::StringArray listKits(const juce::File& folder);

// The listed name equal to `name` ignoring case, or empty.
juce::String findKitName(const juce::File& folder, const juce::String& name);

// True when the kit exists, is at most 1 MiB and its text is accepted;
// `values` is then the kit's (possibly partial) values and `samples` (when
// given) its samples, relative paths taken from the kit folder.
bool loadKit(const juce::File& folder, const juce::String& name, KitValues& values, KitSamples* samples = nullptr);

// Writes the kit under its sanitised name through a hidden temporary file
// that then replaces the kit file in one step, so a failed write never
// damages a kit that was there. A kit whose name differed only in letter
// case is replaced, leaving one file. Returns the saved name, empty on
// failure.
juce::String saveKit(const juce::File& folder, const juce::String& name, const KitValues& values,
                     const KitSamples& samples = {});

// True when the kit was found and its file deleted.
bool deleteKit(const juce::File& folder, const juce::String& name);

// `name` sanitised ("Kit" when nothing is left), or, when that is taken, the
// first free "<name> 2", "<name> 3", ... (a trailing number of `name` is
// replaced, and the whole stays within 40 characters).
juce::String uniqueKitName(const juce::File& folder, const juce::String& name);

// Kit file text: `format` "marrow-kit", `version` 1, `product` "Tavro",
// `name`, `params` in id order, and `samples` when an instrument plays a
// user's sample: by instrument id, its `path`, `sha256`, `start` and `end`
// (frames at 44100 Hz). Older versions of Tavro read such a kit without its
// samples. LF line breaks.
juce::String writeKitText(const juce::String& name, const KitValues& values, const KitSamples& samples = {});

// Reads kit file text. Returns empty on success (with `name` sanitised,
// `values` filled and `samples`, when given, the kit's samples with their
// paths as written), otherwise the message for the user; on refusal `name`,
// `values` and `samples` are left as they were. A `samples` member that is
// not as written above refuses the kit as damaged.
juce::String readKitText(const juce::String& text, juce::String& name, KitValues& values,
                         KitSamples* samples = nullptr);

// Reads what the kit import accepts: kit file text, or a preset document
// whose state supplies the kit parameters and samples (the name is then
// empty). Returns empty on success, otherwise the message for the user.
juce::String readKitImport(const juce::String& text, juce::String& name, KitValues& values,
                           KitSamples* samples = nullptr);

// Relative sample paths taken from `folder`; absolute ones stay.
void resolveSamplePaths(KitSamples& samples, const juce::File& folder);
} // namespace marrow
