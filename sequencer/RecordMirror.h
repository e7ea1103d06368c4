#pragma once

// The lock-free hand-over of plain records from the message side to the
// audio thread.
//
// A RecordMirror<T> holds the published copy of one record T as atomic 64-bit
// words (the record's bytes, eight to a word) and a publication counter that
// is odd while a publication is under way. One writer, serialised by the
// store's lock, publishes; the audio thread reads without any lock and
// detects a publication that overlapped its read, keeping its previous copy.
//
// Ordering: the writer marks the counter odd (relaxed), stores every word
// with release and marks the counter even with release. The reader loads the
// counter and every word with acquire. If any word load sees a value of a
// newer publication, it synchronises with that store, so the odd counter
// value stored before it is visible to the second counter load, which then
// differs from the first. If the counter is unchanged and even, every word
// came from the one publication that the first load saw completed. A record
// copied byte for byte is the same value (the types are trivially copyable);
// a field that spans two words is whole because both words are.
//
// Sizes (sequencer/SequencerMirrors.h): a pattern is 19 672 bytes, 2 459
// words; the bank's 16 mirrors hold 315 KiB. The settings are 72 bytes
// (9 words) and the song 136 bytes (17 words). The audio thread copies a
// mirror only when its publication count moved, so a block without edits
// copies nothing and an edit of one pattern copies that pattern alone.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace marrow
{

template <typename Record>
class RecordMirror
{
    static_assert(std::is_trivially_copyable_v<Record>);

public:
    static constexpr std::size_t wordCount = (sizeof(Record) + 7) / 8;

    // Holds `initial` from the start (one publication).
    explicit RecordMirror(const Record& initial = Record{}) noexcept { publish(initial); }

    RecordMirror(const RecordMirror&) = delete;
    RecordMirror& operator=(const RecordMirror&) = delete;

    // Writer side. Publications must not overlap: call with the store's lock held.
    void publish(const Record& record) noexcept
    {
        const auto begin = counter.load(std::memory_order_relaxed);
        counter.store(begin + 1, std::memory_order_relaxed);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        for (std::size_t w = 0; w < wordCount; ++w)
        {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + w * 8, bytesOfWord(w));
            words[w].store(word, std::memory_order_release);
        }
        counter.store(begin + 2, std::memory_order_release);
    }

    // Reader side, lock-free and allocation-free. Fills `out` and returns true
    // when it read one complete publication, whose number it leaves in
    // `publication`; returns false when a publication was in progress or
    // overlapped, and then `out` holds a mixture that must not be used.
    bool read(Record& out, std::uint64_t& publication) const noexcept
    {
        const auto before = counter.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            return false;
        auto* bytes = reinterpret_cast<unsigned char*>(&out);
        for (std::size_t w = 0; w < wordCount; ++w)
        {
            const std::uint64_t word = words[w].load(std::memory_order_acquire);
            std::memcpy(bytes + w * 8, &word, bytesOfWord(w));
        }
        if (counter.load(std::memory_order_relaxed) != before)
            return false;
        publication = before / 2;
        return true;
    }

    bool read(Record& out) const noexcept
    {
        std::uint64_t publication = 0;
        return read(out, publication);
    }

    // Number of publications completed so far (the one a read returns).
    std::uint64_t publications() const noexcept { return counter.load(std::memory_order_acquire) / 2; }

private:
    using Word = std::atomic<std::uint64_t>;
    static_assert(Word::is_always_lock_free);

    static constexpr std::size_t bytesOfWord(std::size_t w) noexcept
    {
        return w + 1 < wordCount ? 8 : sizeof(Record) - w * 8;
    }

    Word counter{0};
    std::array<Word, wordCount> words{};
};

} // namespace marrow
