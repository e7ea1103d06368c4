/*
 * Packs a whole Pattern into 64-bit atomic words and unpacks it again, so that one writer can hand
 * it to a reader without either waiting for the other. publish and read visit the same words with
 * mirrored shifts and casts, so a change to one side's layout needs the same change on the other.
 * The counter brackets each publication: odd while fields are being stored, even once they are
 * complete. A read that meets an odd or changed counter fails without retrying, which leaves the
 * caller to decide what to keep.
 */
#include "sequencer/PatternMirror.h"

#include <bit>
#include <cstring>

namespace marrow
{

// Ordering: the writer marks the counter odd, stores every field with release
// and marks it even with release. The reader loads the counter and every field
// with acquire. If any field load sees a value of a newer publication, it
// synchronises with that store, so the odd counter value stored before it is
// visible to the second counter load, which then differs from the first. If
// the counter is unchanged, every field came from the one publication that the
// first load saw completed.

namespace
{

constexpr auto store = std::memory_order_release;
constexpr auto load = std::memory_order_acquire;

// Copies eight bytes from the row into the word with memcpy, which needs no alignment and breaks
// no aliasing rule. Bytes keep their memory order, so unpackBytes restores them on either
// endianness, negative pitches included. The caller must have eight readable bytes at the pointer.
template <typename Byte>
std::uint64_t packBytes(const Byte* bytes) noexcept
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

template <typename Byte>
void unpackBytes(std::uint64_t word, Byte* bytes) noexcept
{
    std::memcpy(bytes, &word, sizeof(word));
}

template <typename Word, typename Row>
void storeRows(Word* words, const Row* rows, int rowCount) noexcept
{
    // A 64-step row gives 8 words and a 16-step fill row gives 2. Row sizes must stay multiples of
    // 8, or the division would drop the trailing steps. In a 64-step table, lane 2 step 13 lands
    // in word 2 * 8 + 1 = 17.
    constexpr int wordsPerRow = static_cast<int>(sizeof(Row) / sizeof(std::uint64_t));
    for (int row = 0; row < rowCount; ++row)
        for (int w = 0; w < wordsPerRow; ++w)
            words[row * wordsPerRow + w].store(packBytes(rows[row].data() + w * 8), store);
}

template <typename Word, typename Row>
void loadRows(const Word* words, Row* rows, int rowCount) noexcept
{
    constexpr int wordsPerRow = static_cast<int>(sizeof(Row) / sizeof(std::uint64_t));
    for (int row = 0; row < rowCount; ++row)
        for (int w = 0; w < wordsPerRow; ++w)
            unpackBytes(words[row * wordsPerRow + w].load(load), rows[row].data() + w * 8);
}

std::uint64_t packLengthAndRate(std::int32_t length, std::int32_t rate) noexcept
{
    // The length passes through uint32 first, so a negative value could not sign-extend over the
    // rate in the upper half. Length 16 with rate 3 gives 0x0000000300000010.
    return static_cast<std::uint32_t>(length) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(rate)) << 32);
}

} // namespace

PatternMirror::PatternMirror() noexcept
{
    // Publishing here takes the counter from 0 to 2, so a read before any edit already succeeds
    // with normalised values, and publications() starts at 1.
    Pattern defaults;
    normalise(defaults);
    publish(defaults);
}

void PatternMirror::publish(const Pattern& pattern) noexcept
{
    // Relaxed is enough because the writer alone changes the counter. Two overlapping calls would
    // both start from the same value and could leave it even while fields are still being stored.
    const auto begin = counter.load(std::memory_order_relaxed);
    counter.store(begin + 1, std::memory_order_relaxed);

    for (int lane = 0; lane < laneCount; ++lane)
    {
        steps[lane].store(pattern.steps[lane], store);
        accents[lane].store(pattern.accents[lane], store);
        lengthAndRate[lane].store(packLengthAndRate(pattern.length[lane], pattern.rate[lane]), store);
        // The accents are widened before the shift so that they land in bits 16 to 31. Fill 0x0001
        // with accents 0x0010 is stored as 0x00100001.
        fillMasks[lane].store(pattern.fill[lane] | (static_cast<std::uint64_t>(pattern.fillAccents[lane]) << 16),
                              store);
    }
    storeRows(vel.data(), pattern.vel.data(), laneCount);
    storeRows(pitch.data(), pattern.pitch.data(), laneCount);
    storeRows(fillVel.data(), pattern.fillVel.data(), laneCount);
    storeRows(fillPitch.data(), pattern.fillPitch.data(), laneCount);

    fillRequestCounter.store(pattern.fillRequestCounter, store);
    fillEvery.store(static_cast<std::uint32_t>(pattern.fillEvery), store);
    mutesAndSolos.store(pattern.mutes | (static_cast<std::uint64_t>(pattern.solos) << 16), store);
    // The doubles travel as raw bits, so the reader gets back exactly the same value with no
    // rounding.
    bpm.store(std::bit_cast<std::uint64_t>(pattern.bpm), store);
    accentAmount.store(std::bit_cast<std::uint64_t>(pattern.accentAmount), store);
    swing.store(std::bit_cast<std::uint64_t>(pattern.swing), store);
    transport.store((pattern.playRequest ? 1u : 0u) | (pattern.enabled ? 2u : 0u), store);
    startCounter.store(pattern.startCounter, store);

    counter.store(begin + 2, std::memory_order_release);
}

bool PatternMirror::read(Pattern& out) const noexcept
{
    const auto before = counter.load(load);
    // An odd counter means fields are being stored right now, so the read gives up before touching
    // out.
    if ((before & 1) != 0)
        return false;

    for (int lane = 0; lane < laneCount; ++lane)
    {
        out.steps[lane] = steps[lane].load(load);
        out.accents[lane] = accents[lane].load(load);
        const auto lr = lengthAndRate[lane].load(load);
        // The cast to uint32 drops the rate held in the upper half.
        out.length[lane] = static_cast<std::int32_t>(static_cast<std::uint32_t>(lr));
        out.rate[lane] = static_cast<std::int32_t>(static_cast<std::uint32_t>(lr >> 32));
        const auto masks = fillMasks[lane].load(load);
        out.fill[lane] = static_cast<std::uint16_t>(masks);
        out.fillAccents[lane] = static_cast<std::uint16_t>(masks >> 16);
    }
    loadRows(vel.data(), out.vel.data(), laneCount);
    loadRows(pitch.data(), out.pitch.data(), laneCount);
    loadRows(fillVel.data(), out.fillVel.data(), laneCount);
    loadRows(fillPitch.data(), out.fillPitch.data(), laneCount);

    out.fillRequestCounter = static_cast<std::uint32_t>(fillRequestCounter.load(load));
    out.fillEvery = static_cast<std::int32_t>(static_cast<std::uint32_t>(fillEvery.load(load)));
    const auto ms = mutesAndSolos.load(load);
    out.mutes = static_cast<std::uint16_t>(ms);
    out.solos = static_cast<std::uint16_t>(ms >> 16);
    out.bpm = std::bit_cast<double>(bpm.load(load));
    out.accentAmount = std::bit_cast<double>(accentAmount.load(load));
    out.swing = std::bit_cast<double>(swing.load(load));
    const auto t = transport.load(load);
    out.playRequest = (t & 1) != 0;
    out.enabled = (t & 2) != 0;
    out.startCounter = startCounter.load(load);

    // The acquire loads above keep this load from moving ahead of them, so it can be relaxed
    // itself. On a mismatch, out may mix fields from two publications and must be discarded.
    return counter.load(std::memory_order_relaxed) == before;
}

std::uint64_t PatternMirror::publications() const noexcept
{
    // Halving rounds down, so a publication under way is not counted: both 4 and 5 give 2.
    return counter.load(std::memory_order_acquire) / 2;
}

} // namespace marrow
