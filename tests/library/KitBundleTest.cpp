/*
 * Writes kits with their sample files into bundles, reads them back and checks what arrives in the
 * samples folder and in the processor. Valid bundles come from writeKitBundle() with the audio
 * files of Sounds, while unusual and damaged ones are put together entry by entry with zipOf().
 * Reading goes through a FolderSampleSink, which puts unpacked samples into a folder that
 * filesIn() then lists. A refusal therefore has to show in two places, the message and the folder.
 */
#include "library/KitBundle.h"
#include "library/KitCommands.h"
#include "library/KitFiles.h"
#include "library/KitFolder.h"
#include "processor/ProcessorRig.h"
#include "processor/SampleDecoder.h"
#include "support/SoxFiles.h"
#include "support/TempFolder.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrow;

namespace
{
// The type defaults to a regular file; folders and symbolic links have to ask for theirs. For a
// link the bytes stay empty, since zipOf() gives it a target instead of a size.
struct Entry
{
    juce::String name;
    juce::MemoryBlock bytes;
    unsigned type = AE_IFREG;
};

// Write callback for libarchive, whose client pointer is the memory block that collects the
// archive. Returning the full size reports that the whole buffer was taken.
la_ssize_t appendTo(archive*, void* block, const void* data, size_t size)
{
    static_cast<juce::MemoryBlock*>(block)->append(data, size);
    return static_cast<la_ssize_t>(size);
}

// A ZIP archive of the entries, made with libarchive as another program
// would make it; `passphrase` encrypts every entry.
juce::MemoryBlock zipOf(const std::vector<Entry>& entries, const char* passphrase = nullptr)
{
    juce::MemoryBlock zip;
    archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    if (passphrase != nullptr)
    {
        archive_write_set_options(out, "zip:encryption=traditional");
        archive_write_set_passphrase(out, passphrase);
    }
    // The address of the local block goes in as client data, so the block has to stay in place
    // until the archive is closed. Format, options and passphrase are set before this call.
    archive_write_open2(out, &zip, nullptr, appendTo, nullptr, nullptr);
    for (const auto& item : entries)
    {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.toRawUTF8());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0644);
        // The link points out of the archive on purpose. For the other types the size has to be
        // set before the header is written, as the header describes the data that follows.
        if (item.type == AE_IFLNK)
            archive_entry_set_symlink(entry, "/etc/passwd");
        else
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.bytes.getSize()));
        archive_write_header(out, entry);
        if (item.bytes.getSize() > 0)
            archive_write_data(out, item.bytes.getData(), item.bytes.getSize());
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory through appendTo(), so the block is a complete
    // archive only after this call.
    archive_write_close(out);
    archive_write_free(out);
    return zip;
}

// The byte count leaves out the terminating zero, so the entry holds just the text.
juce::MemoryBlock textBytes(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock fileBytes(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

KitValues someValues()
{
    return {{"bd_c_tune", 12}, {"sd_c_level", 90}, {"rev_level", 7}};
}

// Lists plain files directly in the folder, sorted so that comparisons do not depend on the order
// the disk gives. A folder that was never created gives an empty list, which the refusal test
// counts as nothing left behind.
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}

// Real audio files for the tests to bundle. Members are initialised in the order they are
// declared, so temp must stay above the two paths built from it.
struct Sounds
{
    tavrotest::TempFolder temp;
    juce::File kick = temp / "Kick One.wav";
    juce::File snare = temp / "snare.flac";

    Sounds()
    {
        // The lengths matter to samples(): 0.2 seconds at 44100 Hz are 8820 frames, just the end
        // point given to the snare. The kick has 48000 * 0.4 = 19200 frames, so its end point of
        // 17000 lies inside the file.
        EXPECT_TRUE(tavrotest::writeTone(kick, 48000, 2, 60.0, 0.4, 0.0, {"-b", "24"}));
        EXPECT_TRUE(tavrotest::writeTone(snare, 44100, 1, 330.0, 0.2, 0.0));
    }

    // The hash is taken from the file as it is at this moment. A test that removes or changes a
    // file has to ask for its references first.
    SampleRef refOf(const juce::File& file, int start, int end) const
    {
        const auto bytes = fileBytes(file);
        return {file.getFullPathName(), sha256Hex(bytes.getData(), bytes.getSize()), start, end};
    }

    KitSamples samples() const
    {
        KitSamples samples;
        samples[0] = refOf(kick, 10, 17000);
        samples[1] = refOf(snare, 0, 8820);
        return samples;
    }
};
} // namespace

// A bundle carries the kit's values and the samples' files byte for byte;
// read back into a samples folder the kit names the unpacked files with
// the same hashes and points, and a second import keeps one copy of each.
TEST(KitBundle, ExportAndImportRoundTrip)
{
    Sounds sounds;
    tavrotest::TempFolder out;
    const auto bundle = out / "Night.tavrokit";
    juce::StringArray leftOut;
    ASSERT_TRUE(writeKitBundle(bundle, "Night", someValues(), sounds.samples(), leftOut));
    EXPECT_TRUE(leftOut.isEmpty());

    const auto samplesFolder = out / "Samples";
    const auto originals = sounds.samples();
    // Both rounds unpack into the same folder through a new sink. The list of names after the loop
    // holds two files, which shows that the second round added nothing.
    for (int round = 0; round < 2; ++round)
    {
        FolderSampleSink sink(samplesFolder);
        const auto reading = readKitBundleFile(bundle, sink);
        ASSERT_TRUE(reading.content) << reading.message;
        EXPECT_EQ(reading.content->name, "Night");
        EXPECT_EQ(reading.content->values, someValues());
        for (const int instrument : {0, 1})
        {
            const auto& original = *originals[static_cast<std::size_t>(instrument)];
            // Hash, points and bytes must match the original, but the path must not: it has to
            // lead into the samples folder instead of the place the bundle was made from.
            const auto& unpacked = reading.content->samples[static_cast<std::size_t>(instrument)];
            ASSERT_TRUE(unpacked) << instrument;
            EXPECT_EQ(unpacked->sha256, original.sha256);
            EXPECT_EQ(unpacked->start, original.start);
            EXPECT_EQ(unpacked->end, original.end);
            EXPECT_EQ(juce::File(unpacked->path).getParentDirectory(), samplesFolder);
            EXPECT_EQ(fileBytes(juce::File(unpacked->path)), fileBytes(juce::File(original.path)));
        }
        EXPECT_FALSE(reading.content->samples[2]);
    }
    juce::StringArray expected;
    // An unpacked file is named after its instrument, the original file name and the first 12 hex
    // digits of its SHA-256, with the original extension kept: "bd-Kick One", a space, the digits,
    // then ".wav".
    expected.add("bd-Kick One " + originals[0]->sha256.substring(0, 12) + ".wav");
    expected.add("sd-snare " + originals[1]->sha256.substring(0, 12) + ".flac");
    EXPECT_EQ(filesIn(samplesFolder).joinIntoString("|"), expected.joinIntoString("|"));
}

// A sample whose file is gone or changed is left out of the bundle and
// named; the rest travels.
TEST(KitBundle, SamplesWithoutTheirFilesAreLeftOut)
{
    Sounds sounds;
    // The references are made while both files still exist, so the snare is known by its hash and
    // path when its file disappears. The export must still succeed and name it in leftOut.
    const auto samples = sounds.samples();
    ASSERT_TRUE(sounds.snare.deleteFile());
    tavrotest::TempFolder out;
    juce::StringArray leftOut;
    ASSERT_TRUE(writeKitBundle(out / "k.tavrokit", "k", someValues(), samples, leftOut));
    EXPECT_EQ(leftOut, juce::StringArray({"snare.flac"}));
    FolderSampleSink sink(out / "Samples");
    const auto reading = readKitBundleFile(out / "k.tavrokit", sink);
    ASSERT_TRUE(reading.content) << reading.message;
    EXPECT_TRUE(reading.content->samples[0]);
    EXPECT_FALSE(reading.content->samples[1]);
}

// Importing a bundle makes a user kit that plays its samples, also when it
// is loaded again later from the kit folder.
TEST(KitBundle, ImportMakesAUserKitThatPlaysItsSamples)
{
    Sounds sounds;
    tavrotest::TempFolder out;
    juce::StringArray leftOut;
    ASSERT_TRUE(writeKitBundle(out / "Night.tavrokit", "Night", someValues(), sounds.samples(), leftOut));

    tavrotest::TempFolder data;
    const auto kits = data / "Kits";
    proctest::ProcessorRig rig;
    // The rig must use the temporary kit folder before the import, because the import saves the
    // kit there and unpacks into its Samples folder.
    useKitFolder(*rig, kits);
    const auto result = kitImportBundle(*rig, out / "Night.tavrokit");
    EXPECT_EQ(result.message, "Imported Night");
    EXPECT_TRUE(result.reload);
    const auto playing = rig->userSamples().status(0);
    ASSERT_NE(playing.frames, nullptr) << playing.problem;
    EXPECT_EQ(juce::File(playing.ref->path).getParentDirectory(), kits.getChildFile("Samples"));
    EXPECT_EQ(rig->kitState().name, "Night");

    // With both slots emptied, frames found after kitLoad() can only come from loading the saved
    // kit, not from the import before it.
    rig->userSamples().clear(0);
    rig->userSamples().clear(1);
    EXPECT_EQ(kitLoad(*rig, KitSource::user, "Night").message, "Loaded Night");
    EXPECT_NE(rig->userSamples().status(0).frames, nullptr);
    EXPECT_NE(rig->userSamples().status(1).frames, nullptr);
    // Equal samples on both sides mean that a freshly loaded kit does not count as changed by the
    // user.
    EXPECT_EQ(rig->currentKitSamples(), rig->kitState().referenceSamples) << "not edited";
}

// Every bundle that is not exactly what Tavro writes is refused as a whole,
// with nothing left behind in the samples folder.
TEST(KitBundle, RefusesForeignAndDamagedBundles)
{
    Sounds sounds;
    const auto kick = fileBytes(sounds.kick);
    const auto kickHash = sha256Hex(kick.getData(), kick.getSize());
    // Builds a kit whose first instrument refers to the given entry name and hash. The cases below
    // vary one of the two to make the kit disagree with the files beside it.
    const auto kitNaming = [&](const juce::String& entry, const juce::String& hash) {
        KitSamples samples;
        samples[0] = SampleRef{entry, hash, 0, 100};
        return textBytes(writeKitText("K", someValues(), samples));
    };
    const auto good = kitNaming("samples/kick.wav", kickHash);
    // 70 << 20 is 73,400,320 zero bytes, meant to exceed the size accepted for one sample.
    juce::MemoryBlock large(70 << 20, true);

    std::vector<Entry> twelve{{"kit.kit", good}};
    for (int i = 0; i < 12; ++i)
        twelve.push_back({"samples/s" + juce::String(i) + ".wav", kick});
    // The kit and its sample are valid here, and a "samples/" folder entry is accepted in a case
    // below. What gets this archive refused is the number of its entries, 2 + 32 = 34.
    std::vector<Entry> crowded{{"kit.kit", good}, {"samples/kick.wav", kick}};
    for (int i = 0; i < 32; ++i)
        crowded.push_back({"samples/", {}, AE_IFDIR});

    // An empty message marks a bundle that must be accepted. The first two cases show that the
    // shared building blocks work and that the kit may come after its sample, so the refusals
    // below come from what is varied. Data without a kit.kit gets "Not a kit bundle"; most of the
    // others get "Damaged kit bundle".
    const struct
    {
        const char* what;
        juce::MemoryBlock bundle;
        const char* message;
    } cases[] = {
        {"as written", zipOf({{"kit.kit", good}, {"samples/kick.wav", kick}}), ""},
        {"with a samples folder", zipOf({{"samples/", {}, AE_IFDIR}, {"samples/kick.wav", kick}, {"kit.kit", good}}),
         ""},
        {"text", textBytes("just text"), "Not a kit bundle"},
        {"nothing", juce::MemoryBlock(), "Not a kit bundle"},
        {"no kit", zipOf({{"samples/kick.wav", kick}}), "Not a kit bundle"},
        {"two kits", zipOf({{"kit.kit", good}, {"kit.kit", good}, {"samples/kick.wav", kick}}), "Damaged kit bundle"},
        {"a path outside", zipOf({{"kit.kit", good}, {"samples/../kick.wav", kick}}), "Damaged kit bundle"},
        {"a folder below", zipOf({{"kit.kit", good}, {"samples/a/kick.wav", kick}}), "Damaged kit bundle"},
        {"another entry", zipOf({{"kit.kit", good}, {"samples/kick.wav", kick}, {"notes.txt", kick}}),
         "Damaged kit bundle"},
        {"a link", zipOf({{"kit.kit", good}, {"samples/kick.wav", {}, AE_IFLNK}}), "Damaged kit bundle"},
        {"the wrong bytes",
         zipOf({{"kit.kit", kitNaming("samples/kick.wav", juce::String::repeatedString("ab", 32))},
                {"samples/kick.wav", kick}}),
         "Damaged kit bundle"},
        {"a missing sample", zipOf({{"kit.kit", kitNaming("samples/other.wav", kickHash)}, {"samples/kick.wav", kick}}),
         "Damaged kit bundle"},
        {"twelve samples", zipOf(twelve), "Damaged kit bundle"},
        {"too many entries", zipOf(crowded), "Damaged kit bundle"},
        {"a sample of 70 MiB", zipOf({{"kit.kit", good}, {"samples/kick.wav", large}}), "Damaged kit bundle"},
        {"a kit of 2 MiB", zipOf({{"kit.kit", textBytes(juce::String::repeatedString(" ", 2 << 20))}}),
         "Damaged kit bundle"},
        {"encrypted", zipOf({{"kit.kit", good}, {"samples/kick.wav", kick}}, "secret"), "Damaged kit bundle"},
        {"a foreign kit",
         zipOf({{"kit.kit", textBytes("{\"format\": \"marrow-kit\", \"product\": \"Other\", \"params\": {}}")}}),
         "A Other kit, not Tavro"},
        {"an empty sample", zipOf({{"kit.kit", good}, {"samples/kick.wav", {}}}), "Damaged kit bundle"},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own folder, so files counted at the end belong to this bundle alone.
        tavrotest::TempFolder folder;
        const auto samples = folder / "Samples";
        FolderSampleSink sink(samples);
        const auto reading = readKitBundle(c.bundle.getData(), c.bundle.getSize(), sink);
        EXPECT_EQ(reading.message, c.message) << c.what;
        EXPECT_EQ(reading.content.has_value(), juce::String(c.message).isEmpty()) << c.what;
        // An accepted bundle leaves its one sample. A refused one must leave none, even if the
        // sample came before the entry that caused the refusal.
        EXPECT_EQ(filesIn(samples).size(), reading.content ? 1 : 0)
            << c.what << ": " << filesIn(samples).joinIntoString(", ");
    }
}

// A bundle chosen from the disk must be a regular file.
TEST(KitBundle, ReadsOnlyRegularFiles)
{
    tavrotest::TempFolder folder;
    // Opening a pipe without a writer blocks a plain read, so a reader that did not look at the
    // file type first would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe.tavrokit").getFullPathName().toRawUTF8(), 0600), 0);
    FolderSampleSink sink(folder / "Samples");
    // The pipe, a path that does not exist and a folder must all give the same message.
    for (const auto& file : {folder / "pipe.tavrokit", folder / "gone.tavrokit", folder.folder})
        EXPECT_EQ(readKitBundleFile(file, sink).message, "Can't read the file") << file.getFullPathName();
}
