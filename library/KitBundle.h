#pragma once

#include "processor/KitValues.h"
#include "processor/SampleRef.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace marrow
{
// A kit with its samples in one file a user can give to a friend: a ZIP
// archive ("<name>.tavrokit", written and read with libarchive) holding the
// kit file as "kit.kit" and each sample's file, byte for byte, as
// "samples/<instrument>-<file name>"; the kit's sample paths name those
// entries.
//
// Reading treats the archive as hostile: the central directory is the
// listing; only those entry names, regular files, no encryption; the kit
// entry at most 1 MiB, at most eleven sample entries of at most 64 MiB
// each (counted as they are decompressed), at most 32 entries in all; every
// sample the kit names must be an entry whose SHA-256 is the one the kit
// gives. Sample entries are written to their files as they are read, so
// memory stays small whatever the archive claims; nothing is kept when the
// bundle is refused.

inline constexpr const char* kitBundleExtension = ".tavrokit";
inline constexpr const char* kitBundleKitEntry = "kit.kit";
inline constexpr int maximumBundleEntries = 32;

// Where a bundle's sample files go while it is read. For each sample entry
// the reader calls begin, write any number of times and end with the
// entry's hash (the entries are numbered from 0 in that order); once the
// whole bundle passed its checks, keep() for each entry the kit names
// (returning the path the kit will name), then discardRest(). A refused
// bundle calls discardAll(), which also undoes what keep() made.
class BundleSampleSink
{
public:
    virtual ~BundleSampleSink() = default;
    virtual bool begin(const juce::String& fileName) = 0;
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual bool end(const juce::String& sha256) = 0;
    virtual std::optional<juce::String> keep(int entry) = 0;
    virtual void discardRest() = 0;
    virtual void discardAll() = 0;
};

// The user's samples folder as a sink: each sample is written to a hidden
// temporary file there, and a kept one renamed to "<name> <first 12 digits
// of its hash>.<ext>" (a file of that name that is already there holds the
// same bytes and is used as it is), so importing a bundle twice keeps one
// copy of each sample.
class FolderSampleSink final : public BundleSampleSink
{
public:
    explicit FolderSampleSink(const juce::File& folder) : folder(folder) {}
    ~FolderSampleSink() override;

    bool begin(const juce::String& fileName) override;
    bool write(const void* data, std::size_t size) override;
    bool end(const juce::String& sha256) override;
    std::optional<juce::String> keep(int entry) override;
    void discardRest() override;
    void discardAll() override;

private:
    struct Written
    {
        juce::String fileName;
        juce::String sha256;
        juce::File temporary;
        bool kept = false;
    };

    juce::File folder;
    std::unique_ptr<juce::FileOutputStream> out;
    std::vector<Written> written;
    juce::Array<juce::File> made; // files keep() created, removed again by discardAll()
};

// What a bundle held, once every check passed: the kit's name, values and
// samples (their paths as the sink kept them).
struct KitBundleContent
{
    juce::String name;
    KitValues values;
    KitSamples samples;
};

struct KitBundleReading
{
    std::optional<KitBundleContent> content;
    juce::String message; // why there is none: "Not a kit bundle", "Damaged kit bundle", or the kit's own refusal
};

// Reads a bundle from memory (the fuzzer's way in) or from a file (opened
// without waiting, never a named pipe or a device).
KitBundleReading readKitBundle(const void* data, std::size_t size, BundleSampleSink& sink);
KitBundleReading readKitBundleFile(const juce::File& file, BundleSampleSink& sink);

// Writes a bundle of the kit to `target` (through a temporary file that
// then replaces it). Samples whose files are gone or changed since they
// were chosen are left out and named in `leftOut`. Returns false when the
// bundle could not be written.
bool writeKitBundle(const juce::File& target, const juce::String& name, const KitValues& values,
                    const KitSamples& samples, juce::StringArray& leftOut);
} // namespace marrow
