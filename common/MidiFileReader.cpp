/*
 * Reads a standard MIDI file in one forward pass over its chunks and gathers notes, end tick and
 * tempo into one result. readMidiFile checks the header, then gives each track chunk to readTrack
 * as a Cursor of its own, so a wrong event length cannot reach into the next chunk. A bad header
 * or chunk length refuses the whole file, while a bad event ends just its own track and keeps the
 * notes found before it.
 */
#include "common/MidiFileReader.h"

#include <algorithm>
#include <cstring>

namespace marrow
{
namespace
{
// A read position inside one span of bytes; every read checks what is left.
class Cursor
{
public:
    Cursor(const std::uint8_t* begin, std::size_t size) : position(begin), end(begin + size) {}

    std::size_t left() const noexcept { return static_cast<std::size_t>(end - position); }
    const std::uint8_t* here() const noexcept { return position; }

    bool byte(std::uint8_t& value) noexcept
    {
        if (left() < 1)
            return false;
        value = *position++;
        return true;
    }

    bool peek(std::uint8_t& value) const noexcept
    {
        if (left() < 1)
            return false;
        value = *position;
        return true;
    }

    bool bigEndian(std::uint32_t& value, int bytes) noexcept
    {
        // The length is checked before anything is consumed, so a failed read leaves position and
        // value alone. The bytes 0x01 0xE0 read as two give 480.
        if (left() < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | *position++;
        return true;
    }

    // A variable-length quantity: at most four bytes, seven bits each.
    bool variableLength(std::uint32_t& value) noexcept
    {
        value = 0;
        // The bytes 0x81 0x48 give 1 * 128 + 72 = 200. A fourth byte with its top bit still set
        // fails, and the bytes read so far stay consumed, so a caller has to stop on false.
        for (int i = 0; i < 4; ++i)
        {
            std::uint8_t next = 0;
            if (!byte(next))
                return false;
            value = (value << 7) | (next & 0x7Fu);
            if ((next & 0x80u) == 0)
                return true;
        }
        return false;
    }

    bool skip(std::size_t count) noexcept
    {
        // Comparing counts, not advanced pointers, keeps a huge count from forming a pointer
        // beyond the end.
        if (left() < count)
            return false;
        position += count;
        return true;
    }

    bool tag(const char* name) const noexcept { return left() >= 4 && std::memcmp(position, name, 4) == 0; }

private:
    const std::uint8_t* position;
    const std::uint8_t* end;
};

// Where "MThd" starts: at the beginning, or within the first words of a
// RIFF "RMID" wrapper.
std::optional<std::size_t> headerOffset(const std::uint8_t* data, std::size_t size)
{
    const Cursor start(data, size);
    if (start.tag("MThd"))
        return 0;
    if (!start.tag("RIFF"))
        return std::nullopt;
    // In the usual wrapper five four-byte words come first (RIFF, length, RMID, data, length),
    // which puts the header at offset 20.
    for (std::size_t offset = 4; offset <= 32 && offset + 4 <= size; offset += 4)
        if (std::memcmp(data + offset, "MThd", 4) == 0)
            return offset;
    return std::nullopt;
}

// Channel messages carry one data byte (program change, channel pressure)
// or two.
int dataBytesOf(std::uint8_t status) noexcept
{
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// The tick of the tempo kept so far, carried from track to track; its value is in
// MidiFileContent::tempo.
struct TempoSeen
{
    bool found = false;
    std::int64_t tick = 0;
};

void readTrack(Cursor track, MidiFileContent& content, TempoSeen& tempo)
{
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    while (track.left() > 0)
    {
        std::uint32_t delta = 0;
        std::uint8_t status = 0;
        // The next byte is only peeked at, because under running status it is already the first
        // data byte and must stay for the loop below.
        if (!track.variableLength(delta) || !track.peek(status))
            return;
        tick += delta;

        if (status < 0x80)
        {
            // No channel message has set a status yet, so a data byte here has no meaning.
            if (running == 0)
                return;
            status = running;
        }
        else
        {
            track.skip(1);
        }

        if (status < 0xF0)
        {
            std::uint8_t data[2] = {0, 0};
            for (int i = 0; i < dataBytesOf(status); ++i)
                if (!track.byte(data[i]) || data[i] >= 0x80)
                    return;
            // Remembered for channel messages alone; meta and system exclusive events leave it
            // unchanged. After 0x90 60 100, a delta and then 64 100 is another note-on.
            running = status;
            if ((status & 0xF0) == 0x90 && data[1] > 0)
                content.notes.push_back({tick, data[0], data[1], static_cast<std::uint8_t>((status & 0x0F) + 1)});
        }
        else if (status == 0xFF)
        {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            // Checking the length here is what allows the payload to be read through a bare
            // pointer below.
            if (!track.byte(type) || !track.variableLength(length) || length > track.left())
                return;
            const std::uint8_t* payload = track.here();
            track.skip(length);
            if (type == 0x2F)
            {
                content.endTick = std::max(content.endTick, tick);
                return;
            }
            if (type == 0x51 && length == 3 && (!tempo.found || tick < tempo.tick))
            {
                tempo = {true, tick};
                // The payload 0x07 0xA1 0x20 gives 500000 microseconds, which is 120 quarter notes
                // per minute.
                content.tempo = (std::uint32_t{payload[0]} << 16) | (std::uint32_t{payload[1]} << 8) | payload[2];
            }
        }
        else if (status == 0xF0 || status == 0xF7)
        {
            std::uint32_t length = 0;
            if (!track.variableLength(length) || !track.skip(length))
                return;
        }
        else
        {
            return; // system common and real-time bytes have no place in a file
        }
    }
}
} // namespace

std::optional<MidiFileContent> readMidiFile(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size > maximumMidiFileBytes)
        return std::nullopt;
    const auto offset = headerOffset(data, size);
    if (!offset)
        return std::nullopt;

    // headerOffset has matched four bytes at the offset, so the subtraction cannot wrap.
    Cursor file(data + *offset + 4, size - *offset - 4);
    std::uint32_t headerLength = 0, format = 0, trackCount = 0, division = 0;
    // Lengths below 6 are refused before the subtraction in the last step; a longer header has its
    // extra bytes skipped.
    if (!file.bigEndian(headerLength, 4) || headerLength < 6 || headerLength > file.left() || !file.bigEndian(format, 2)
        || !file.bigEndian(trackCount, 2) || !file.bigEndian(division, 2) || !file.skip(headerLength - 6))
        return std::nullopt;
    if (format > 2 || (format == 0 && trackCount != 1))
        return std::nullopt;

    MidiFileContent content;
    content.format = static_cast<int>(format);
    content.division = static_cast<std::int16_t>(static_cast<std::uint16_t>(division));
    TempoSeen tempo;
    // Other chunks do not count as tracks. Each pass consumes at least the eight bytes of a chunk
    // header or returns, so the loop ends whatever count the header declares.
    while (content.tracks < static_cast<int>(trackCount))
    {
        const bool isTrack = file.tag("MTrk");
        std::uint32_t chunkLength = 0;
        if (!file.skip(4) || !file.bigEndian(chunkLength, 4) || chunkLength > file.left())
            return std::nullopt;
        if (isTrack)
        {
            readTrack(Cursor(file.here(), chunkLength), content, tempo);
            ++content.tracks;
        }
        // Moves past the whole chunk, however early readTrack stopped inside it.
        file.skip(chunkLength);
    }
    return content;
}
} // namespace marrow
