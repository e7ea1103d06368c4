/*
 * Packs a kit and its sample files into one ZIP and takes such a ZIP apart again. Reading is a
 * single pass: BundleReader checks each entry, streams sample data through a hash into the sink
 * and holds the kit text back until the end, when its sample references can be compared with what
 * arrived. The order of the entries in the archive therefore does not matter. A sample's number in
 * the sink links the two halves: it is noted while reading and handed to keep() afterwards.
 * Writing gathers the samples first, so the kit text names just those that go in.
 */
#include "library/KitBundle.h"

#include "common/BoundedText.h"
#include "common/FileContent.h"
#include "library/KitFiles.h"
#include "processor/SampleDecoder.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace marrow
{
namespace
{
// readEntries cuts this prefix off with substring(8), so its length and that number must change
// together.
constexpr const char* samplesFolder = "samples/";
constexpr int maximumEntryNameBytes = 200;
constexpr std::size_t maximumKitEntryBytes = 1024 * 1024;

// The file name part of a sample entry's name: one plain name, nothing that
// could lead anywhere else.
bool isPlainFileName(const juce::String& name)
{
    // The limit counts UTF-8 bytes, not characters: 101 letters of two bytes each take 202 bytes
    // and are refused.
    if (name.isEmpty() || name == "." || name == ".." || name.getNumBytesAsUTF8() > maximumEntryNameBytes)
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 32 || *p == 127 || *p == '/' || *p == '\\')
            return false;
    return true;
}

// A file name that is safe to write anywhere: the characters kit names may
// not hold become "-", leading dots go.
juce::String safeFileName(const juce::String& name)
{
    // "..a/b?" becomes "a-b-", and a name of nothing but dots ends up empty and becomes "sample".
    juce::String safe;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        safe += juce::String::charToString(
            *p < 32 || *p == 127 || juce::String("/\\:*?\"<>|").containsChar(*p) ? juce::juce_wchar('-') : *p);
    while (safe.startsWithChar('.'))
        safe = safe.substring(1);
    safe = safe.trim();
    // Length is tested in bytes but cut in characters, so the cut cannot split a character's UTF-8
    // bytes. 130 ASCII letters come out as 60.
    if (safe.getNumBytesAsUTF8() > 120)
        safe = safe.substring(0, 60);
    return safe.isEmpty() ? juce::String("sample") : safe;
}

struct ReadArchive
{
    archive* handle = archive_read_new();
    ~ReadArchive() { archive_read_free(handle); }
};

// SHA-256 of data that arrives in pieces. hex() finalises the context, so call it once, after the
// last add().
struct Digest
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    Digest() { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(context); }
    void add(const void* data, std::size_t size) { EVP_DigestUpdate(context, data, size); }
    juce::String hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        // Group size 0 keeps blanks out: 32 bytes give 64 digits in a row. The hashes are compared
        // as text, so spacing and case matter.
        return juce::String::toHexString(digest, static_cast<int>(length), 0).toLowerCase();
    }
};

// What is remembered of a sample entry: its number in the sink's order, and the hash computed from
// its data.
struct SampleEntry
{
    int index;
    juce::String sha256;
};

// Reads one archive, once: kitText and samples fill up across the entries and are not cleared. The
// handle and the sink are borrowed and must outlive the reader.
class BundleReader
{
public:
    BundleReader(archive* handle, BundleSampleSink& sink) : handle(handle), sink(sink) {}

    KitBundleReading read()
    {
        // The refusals in readEntries just return; the sink is undone here, including files that
        // keep() had already made when a later sample failed.
        auto reading = readEntries();
        if (!reading.content)
            sink.discardAll();
        return reading;
    }

private:
    KitBundleReading readEntries()
    {
        archive_entry* entry = nullptr;
        int entries = 0;
        int result = ARCHIVE_OK;
        while ((result = archive_read_next_header(handle, &entry)) == ARCHIVE_OK)
        {
            // Directory entries count too, so a 33rd entry is refused whatever it is.
            if (++entries > maximumBundleEntries || archive_entry_is_encrypted(entry))
                return damaged();
            const char* raw = archive_entry_pathname_utf8(entry);
            // The 16 extra bytes leave room for the folder prefix: 8 + 200 = 208 bytes. The exact
            // limit on the file name is left to isPlainFileName.
            if (raw == nullptr || !juce::CharPointer_UTF8::isValidString(raw, maximumEntryNameBytes + 16))
                return damaged();
            const auto name = juce::String::fromUTF8(raw);
            const auto type = archive_entry_filetype(entry);
            if (type == AE_IFDIR && name == samplesFolder)
                continue;
            if (type != AE_IFREG)
                return damaged();
            if (name == kitBundleKitEntry)
            {
                // A second kit entry is refused, as it would replace the first.
                if (kitText || !readKitEntry())
                    return damaged();
            }
            else if (name.startsWith(samplesFolder) && isPlainFileName(name.substring(8)))
            {
                // Count and duplicates are tested before readSampleEntry, so an entry refused for
                // either never reaches the sink. Names must be unique because the kit refers to
                // samples by entry name.
                if (samples.size() >= static_cast<std::size_t>(instrumentCount) || samples.count(name) != 0
                    || !readSampleEntry(name))
                    return damaged();
            }
            else
                return damaged();
        }
        // The loop also ends on errors and warnings. If that happens before the first entry, the
        // data is reported as no bundle at all, later on as a damaged one.
        if (result != ARCHIVE_EOF)
            return entries == 0 ? notABundle() : damaged();
        if (!kitText)
            return notABundle();

        KitBundleContent content;
        if (const auto refusal = readKitText(*kitText, content.name, content.values, &content.samples);
            refusal.isNotEmpty())
            return {std::nullopt, refusal};
        // Until this loop replaces them, the paths are entry names such as "samples/bd-kick.wav".
        // A missing entry or a different hash refuses the whole bundle.
        for (auto& sample : content.samples)
        {
            if (!sample)
                continue;
            const auto found = samples.find(sample->path);
            if (found == samples.end() || found->second.sha256 != sample->sha256)
                return damaged();
            // Two instruments may name the same entry, so keep() can be called more than once with
            // one number.
            const auto path = sink.keep(found->second.index);
            if (!path)
                return {std::nullopt, "Can't write the samples"};
            sample->path = *path;
        }
        // Sample entries that no instrument refers to are dropped here without refusing the
        // bundle.
        sink.discardRest();
        return {std::move(content), {}};
    }

    bool readKitEntry()
    {
        juce::MemoryBlock bytes;
        char chunk[16384];
        for (;;)
        {
            const auto got = archive_read_data(handle, chunk, sizeof(chunk));
            // The error test comes first because a negative count must not reach the cast. The sum
            // is tested before appending, so the block never grows past the limit.
            if (got < 0 || bytes.getSize() + static_cast<std::size_t>(got) > maximumKitEntryBytes)
                return false;
            if (got == 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        kitText = decodeUtf8(bytes.getData(), bytes.getSize(), maximumKitEntryBytes);
        return kitText.has_value();
    }

    bool readSampleEntry(const juce::String& name)
    {
        if (!sink.begin(name.substring(8)))
            return false;
        Digest digest;
        std::size_t total = 0;
        std::vector<char> chunk(1 << 16);
        for (;;)
        {
            const auto got = archive_read_data(handle, chunk.data(), chunk.size());
            if (got < 0)
                return false;
            if (got == 0)
                break;
            // The total grows by what was really decompressed, so a false size in the entry's
            // header cannot get round the limit. The chunk that crosses it is not written.
            total += static_cast<std::size_t>(got);
            if (total > maximumSampleFileBytes || !sink.write(chunk.data(), static_cast<std::size_t>(got)))
                return false;
            digest.add(chunk.data(), static_cast<std::size_t>(got));
        }
        const auto sha256 = digest.hex();
        if (total == 0 || !sink.end(sha256))
            return false;
        // The right side is evaluated before samples[name] inserts, so the first sample gets 0,
        // the second 1, as the sink numbers them.
        samples[name] = {static_cast<int>(samples.size()), sha256};
        return true;
    }

    static KitBundleReading damaged() { return {std::nullopt, "Damaged kit bundle"}; }
    static KitBundleReading notABundle() { return {std::nullopt, "Not a kit bundle"}; }

    archive* handle;
    BundleSampleSink& sink;
    std::optional<juce::String> kitText;
    std::map<juce::String, SampleEntry> samples;
};

void supportBundles(archive* handle)
{
    // The seekable reader goes by the central directory at the archive's end and needs a source
    // that can seek, which memory and regular files can.
    archive_read_support_format_zip_seekable(handle);
}

// A file descriptor, closed when it goes out of scope.
struct OpenFile
{
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Compressed sound needs no more compression.
bool storedAsItIs(const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".flac" || extension == ".ogg" || extension == ".oga" || extension == ".opus"
           || extension == ".mp3";
}

struct WriteArchive
{
    archive* handle = archive_write_new();
    ~WriteArchive() { archive_write_free(handle); }
};

// libarchive's write callback: it reports the full size as taken, so no part of the data is
// offered again.
la_ssize_t appendToBlock(archive*, void* block, const void* data, size_t size)
{
    static_cast<juce::MemoryBlock*>(block)->append(data, size);
    return static_cast<la_ssize_t>(size);
}

bool addEntry(archive* handle, const juce::String& name, const void* data, std::size_t size, bool compress)
{
    // The method applies to entries started afterwards, so it has to be set before the header is
    // written.
    if (compress)
        archive_write_zip_set_compression_deflate(handle);
    else
        archive_write_zip_set_compression_store(handle);
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), name.toRawUTF8());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(juce::Time::currentTimeMillis() / 1000), 0);
    if (archive_write_header(handle, entry.get()) != ARCHIVE_OK)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    // archive_write_data may take less than it was offered, so the rest is offered again. Zero
    // counts as failure, otherwise the loop would not end.
    for (std::size_t done = 0; done < size;)
    {
        const auto wrote = archive_write_data(handle, bytes + done, size - done);
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return archive_write_finish_entry(handle) == ARCHIVE_OK;
}
} // namespace

FolderSampleSink::~FolderSampleSink()
{
    // Covers a sink dropped without a discard call: the stream is closed first, then temporaries
    // that were not kept are deleted.
    out.reset();
    for (const auto& file : written)
        if (!file.kept)
            file.temporary.deleteFile();
}

bool FolderSampleSink::begin(const juce::String& fileName)
{
    out.reset();
    if (!folder.createDirectory().wasOk())
        return false;
    Written next;
    next.fileName = fileName;
    // The temporary lies in the target folder itself, so keep() can rename it there. It is listed
    // before it is opened, so cleanup finds it even if opening fails.
    next.temporary = folder.getChildFile("." + randomHex64() + ".tmp");
    written.push_back(next);
    out = std::make_unique<juce::FileOutputStream>(next.temporary);
    return out->openedOk();
}

bool FolderSampleSink::write(const void* data, std::size_t size)
{
    return out != nullptr && out->write(data, size);
}

bool FolderSampleSink::end(const juce::String& sha256)
{
    if (out == nullptr || written.empty())
        return false;
    // Buffered data may fail only when it reaches the disk, so the status is read after the flush.
    out->flush();
    const bool ok = out->getStatus().wasOk();
    out.reset();
    written.back().sha256 = sha256;
    return ok;
}

std::optional<juce::String> FolderSampleSink::keep(int entry)
{
    if (entry < 0 || static_cast<std::size_t>(entry) >= written.size())
        return std::nullopt;
    auto& file = written[static_cast<std::size_t>(entry)];
    const juce::File named(file.fileName);
    const auto extension = named.getFileExtension();
    // "bd-kick.wav" with a hash starting 0123456789ab becomes "bd-kick 0123456789ab.wav". Without
    // an extension no dot is added.
    const auto target =
        folder.getChildFile(safeFileName(named.getFileNameWithoutExtension()) + " " + file.sha256.substring(0, 12)
                            + (extension.length() > 1 ? "." + safeFileName(extension.substring(1)) : juce::String()));
    // On a second call for the same entry the temporary is gone already, and just the path is
    // returned.
    if (!file.kept)
    {
        // A file that was there before is not added to `made`, because discardAll() must not
        // delete a sample that other kits may use.
        if (target.existsAsFile())
            file.temporary.deleteFile();
        else if (file.temporary.moveFileTo(target))
            made.add(target);
        else
            return std::nullopt;
        file.kept = true;
    }
    return target.getFullPathName();
}

void FolderSampleSink::discardRest()
{
    out.reset();
    for (auto& file : written)
        if (!file.kept)
        {
            file.temporary.deleteFile();
            // Here the flag means settled: the destructor and a later discardRest() pass over the
            // entry.
            file.kept = true;
        }
}

void FolderSampleSink::discardAll()
{
    discardRest();
    for (const auto& file : made)
        file.deleteFile();
    made.clear();
}

KitBundleReading readKitBundle(const void* data, std::size_t size, BundleSampleSink& sink)
{
    ReadArchive opened;
    supportBundles(opened.handle);
    if (archive_read_open_memory(opened.handle, data, size) != ARCHIVE_OK)
    {
        sink.discardAll();
        return {std::nullopt, "Not a kit bundle"};
    }
    return BundleReader(opened.handle, sink).read();
}

KitBundleReading readKitBundleFile(const juce::File& file, BundleSampleSink& sink)
{
    // O_NONBLOCK keeps the open from waiting on a named pipe. The type is then checked on the
    // descriptor, not the path, so the file checked is the file read.
    const OpenFile opened{::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat status
    {};
    if (opened.fd < 0 || ::fstat(opened.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return {std::nullopt, "Can't read the file"};
    // Declared after `opened`, so it is freed first, while the descriptor it reads from is still
    // open.
    ReadArchive archive;
    supportBundles(archive.handle);
    if (archive_read_open_fd(archive.handle, opened.fd, 1 << 16) != ARCHIVE_OK)
    {
        sink.discardAll();
        return {std::nullopt, "Not a kit bundle"};
    }
    return BundleReader(archive.handle, sink).read();
}

bool writeKitBundle(const juce::File& target, const juce::String& name, const KitValues& values,
                    const KitSamples& samples, juce::StringArray& leftOut)
{
    KitSamples inBundle;
    std::vector<std::pair<juce::String, juce::MemoryBlock>> files;
    std::vector<bool> compressed;
    for (int index = 0; index < instrumentCount; ++index)
    {
        const auto& sample = samples[static_cast<std::size_t>(index)];
        if (!sample)
            continue;
        const juce::File file(sample->path);
        auto read = readSampleFileBytes(file);
        // The bytes packed are the very ones hashed here. A sample left out also stays empty in
        // inBundle, so the kit text does not name an entry the reader would miss.
        if (!read.bytes || sha256Hex(read.bytes->getData(), read.bytes->getSize()) != sample->sha256)
        {
            leftOut.add(file.getFileName());
            continue;
        }
        const auto id = instrumentId(index);
        // The instrument in front keeps names apart when two instruments use the same file; the
        // reader refuses duplicates.
        const auto entry = samplesFolder + juce::String::fromUTF8(id.data(), static_cast<int>(id.size())) + "-"
                           + safeFileName(file.getFileName());
        inBundle[static_cast<std::size_t>(index)] = SampleRef{entry, sample->sha256, sample->start, sample->end};
        files.emplace_back(entry, std::move(*read.bytes));
        compressed.push_back(!storedAsItIs(file));
    }

    // The archive is built in memory, so a failure before the last step leaves the target
    // untouched. The block is declared outside the scope because the archive appends to it until
    // it is freed.
    juce::MemoryBlock bundle;
    {
        WriteArchive archive;
        archive_write_set_format_zip(archive.handle);
        if (archive_write_open2(archive.handle, &bundle, nullptr, appendToBlock, nullptr, nullptr) != ARCHIVE_OK)
            return false;
        const auto kitText = writeKitText(name, values, inBundle);
        const char* kitBytes = kitText.toRawUTF8();
        if (!addEntry(archive.handle, kitBundleKitEntry, kitBytes, std::strlen(kitBytes), true))
            return false;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!addEntry(archive.handle, files[i].first, files[i].second.getData(), files[i].second.getSize(),
                          compressed[i]))
                return false;
        // Closing writes the central directory, without which the bundle could not be read, so its
        // result counts as well.
        if (archive_write_close(archive.handle) != ARCHIVE_OK)
            return false;
    }
    return replaceFileContent(target, bundle.getData(), bundle.getSize());
}
} // namespace marrow
