/*
 * Holds, for each instrument, the sample that replaces its own sound: the reference to the file,
 * the decoded frames and any problem in getting them. Files are read and decoded without the lock;
 * it is then taken to change the entry and offer it to `handOver` together, so the two stay in
 * step. A failed load leaves the entry as it was, whereas a failed restore stores the reference
 * with its problem. Entries are indexed by instrument in catalogue order, the hand-over by engine
 * slot.
 */
#include "processor/SampleBank.h"

#include <algorithm>

namespace marrow
{
namespace
{
juce::String nameOf(int instrument)
{
    const auto name = instrumentName(instrument);
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}

// A sample's problem and what the instrument does meanwhile.
juce::String withFallback(const juce::String& problem, int instrument)
{
    return problem + ": " + nameOf(instrument) + " plays Tavro's sound";
}

bool isInstrument(int instrument)
{
    return instrument >= 0 && instrument < instrumentCount;
}

// A stretch within a sample of `length` frames: at least one frame, start
// before end.
std::pair<int, int> clampPoints(int start, int end, std::size_t length)
{
    // With 1000 frames, a start of 1200 and an end of 500 become 999 and 1000. The start is
    // settled first because the end is bounded by it, and the inner maxima keep each lower bound
    // from exceeding its upper one, which std::clamp requires.
    const int frames = static_cast<int>(std::min<std::size_t>(length, maximumSampleFrames));
    const int first = std::clamp(start, 0, std::max(0, frames - 1));
    const int last = std::clamp(end, first + 1, std::max(first + 1, frames));
    return {first, last};
}

// Builds the entry of a sample that was read; its frames must not be null. The result has no
// problem text, so storing it also clears an earlier failure.
SampleBank::Status playing(SampleRef ref, const DecodedSample& sample)
{
    SampleBank::Status status;
    std::tie(ref.start, ref.end) = clampPoints(ref.start, ref.end, sample.frames->size());
    ref.sha256 = sample.sha256;
    status.ref = std::move(ref);
    status.frames = sample.frames;
    status.format = sample.format;
    status.sourceRate = sample.sourceRate;
    status.sourceChannels = sample.sourceChannels;
    return status;
}
} // namespace

juce::String SampleBank::load(int instrument, const juce::File& file)
{
    if (!isInstrument(instrument))
        return {};
    // A failure returns before the entry is touched, so the instrument goes on with what it had.
    // That is why this message, unlike restore's, does not speak of a fallback.
    const auto reading = readSampleFile(file);
    if (!reading.sample)
        return reading.message;
    SampleRef ref{file.getFullPathName(), reading.sample->sha256, 0, static_cast<int>(reading.sample->frames->size())};
    const juce::ScopedLock guard(lock);
    entries[static_cast<std::size_t>(instrument)] = playing(std::move(ref), *reading.sample);
    offerLocked(instrument);
    return {};
}

juce::String SampleBank::problems() const
{
    juce::StringArray found;
    const juce::ScopedLock guard(lock);
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
        if (const auto& entry = entries[static_cast<std::size_t>(instrument)]; entry.problem.isNotEmpty())
            found.add(withFallback(entry.problem, instrument));
    return found.joinIntoString("; ");
}

juce::String SampleBank::restore(int instrument, const std::optional<SampleRef>& ref)
{
    if (!isInstrument(instrument))
        return {};
    if (!ref)
    {
        clear(instrument);
        return {};
    }

    Status status;
    // Set before anything can fail, so that a missing or changed file is still named by
    // references() and stays in the saved state.
    status.ref = ref;
    const juce::File file(ref->path);
    // A path that is not absolute is reported as not found, without a read.
    const auto read = juce::File::isAbsolutePath(ref->path) ? readSampleFileBytes(file)
                                                            : SampleFileBytes{std::nullopt, "Can't find " + ref->path};
    if (!read.bytes)
        status.problem = read.message;
    else if (const auto hash = sha256Hex(read.bytes->getData(), read.bytes->getSize());
             hash != ref->sha256.toLowerCase())
        status.problem = file.getFileName() + " has changed since it was chosen";
    else
    {
        DecodedSample sample;
        {
            // Frames are looked up by content, not by path, so a file used by two instruments, or
            // restored again unchanged, is decoded once and shared. The shared pointer keeps the
            // frames alive after the lock is released.
            const juce::ScopedLock guard(lock);
            sample.frames = framesWithHash(hash);
        }
        if (sample.frames != nullptr)
            sample.sha256 = hash;
        else if (auto decoded = decodeSampleBytes(read.bytes->getData(), read.bytes->getSize(), file.getFileName());
                 decoded.sample)
            sample = std::move(*decoded.sample);
        else
            status.problem = decoded.message;
        if (sample.frames != nullptr)
            status = playing(*ref, sample);
    }

    const juce::ScopedLock guard(lock);
    auto& entry = entries[static_cast<std::size_t>(instrument)];
    // Frames shared with another instrument keep what that one knows of
    // their file.
    if (status.frames != nullptr && status.format.isEmpty())
        for (const auto& other : entries)
            if (other.frames == status.frames)
            {
                status.format = other.format;
                status.sourceRate = other.sourceRate;
                status.sourceChannels = other.sourceChannels;
            }
    // Must follow the search above: when an instrument gets its own sample again, its old entry
    // may be the only one that knows the format.
    entry = status;
    offerLocked(instrument);
    return status.problem.isEmpty() ? juce::String() : withFallback(status.problem, instrument);
}

juce::String SampleBank::restoreAll(const KitSamples& samples)
{
    juce::StringArray problems;
    // One failure does not stop the rest, and an instrument without a reference is cleared, so no
    // earlier sample stays behind. Each restore locks separately, so a reader in between can see
    // old and new entries side by side.
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
        if (const auto message = restore(instrument, samples[static_cast<std::size_t>(instrument)]);
            message.isNotEmpty())
            problems.add(message);
    return problems.joinIntoString("; ");
}

void SampleBank::clear(int instrument)
{
    if (!isInstrument(instrument))
        return;
    const juce::ScopedLock guard(lock);
    auto& entry = entries[static_cast<std::size_t>(instrument)];
    // An entry whose file failed has a reference but no frames, so it gets past this check and is
    // cleared with its problem.
    if (!entry.ref && entry.frames == nullptr)
        return; // already its own sound
    entry = {};
    offerLocked(instrument);
}

bool SampleBank::setPoints(int instrument, int start, int end)
{
    if (!isInstrument(instrument))
        return false;
    const juce::ScopedLock guard(lock);
    auto& entry = entries[static_cast<std::size_t>(instrument)];
    if (entry.frames == nullptr || !entry.ref)
        return false;
    const auto points = clampPoints(start, end, entry.frames->size());
    // Compared after clamping, so a request beyond the sample's end that changes nothing succeeds
    // without a new offer.
    if (points == std::make_pair(entry.ref->start, entry.ref->end))
        return true;
    std::tie(entry.ref->start, entry.ref->end) = points;
    offerLocked(instrument);
    return true;
}

KitSamples SampleBank::references() const
{
    const juce::ScopedLock guard(lock);
    KitSamples samples;
    for (std::size_t i = 0; i < entries.size(); ++i)
        samples[i] = entries[i].ref;
    return samples;
}

SampleBank::Status SampleBank::status(int instrument) const
{
    if (!isInstrument(instrument))
        return {};
    const juce::ScopedLock guard(lock);
    return entries[static_cast<std::size_t>(instrument)];
}

void SampleBank::copyFrom(const SampleBank& other)
{
    if (&other == this)
        return;
    // The entries pass through a local copy so that the two locks are never held together; two
    // banks copying from each other cannot deadlock. The frames themselves are shared, not
    // duplicated.
    std::array<Status, instrumentCount> copied;
    {
        const juce::ScopedLock guard(other.lock);
        copied = other.entries;
    }
    const juce::ScopedLock guard(lock);
    entries = std::move(copied);
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
        offerLocked(instrument);
}

void SampleBank::collect()
{
    const juce::ScopedLock guard(lock);
    handOver.collect();
}

// The caller must hold the lock. An entry without frames, cleared or failed, is offered as null,
// since otherwise the hand-over would not learn that the slot's earlier sample is gone.
void SampleBank::offerLocked(int instrument)
{
    const auto& entry = entries[static_cast<std::size_t>(instrument)];
    const int slot = slotForInstrument(instrument);
    if (entry.frames != nullptr && entry.ref)
        handOver.offer(slot, entry.frames, entry.ref->start, entry.ref->end);
    else
        handOver.offer(slot, nullptr, 0, 0);
}

// The caller must hold the lock. The comparison is exact, so the hash has to be spelled as
// sha256Hex gives it.
std::shared_ptr<const std::vector<float>> SampleBank::framesWithHash(const juce::String& sha256) const
{
    for (const auto& entry : entries)
        if (entry.frames != nullptr && entry.ref && entry.ref->sha256 == sha256)
            return entry.frames;
    return nullptr;
}
} // namespace marrow
