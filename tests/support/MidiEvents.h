#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace tavrotest
{
// A standard MIDI file as JUCE's own reader sees it, for checking files the
// program writes with a reader other than its own.
struct MidiEvent
{
    int tick;
    std::vector<std::uint8_t> bytes;

    bool operator==(const MidiEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const MidiEvent& event)
{
    out << "@" << event.tick << ":";
    for (const auto byte : event.bytes)
        out << " " << std::hex << static_cast<int>(byte) << std::dec;
    return out;
}

struct ReadMidi
{
    bool ok = false;
    int fileType = -1;
    int timeFormat = 0;
    std::vector<std::vector<MidiEvent>> tracks;
};

inline ReadMidi readWithJuce(const juce::MemoryBlock& bytes)
{
    ReadMidi read;
    juce::MidiFile file;
    juce::MemoryInputStream in(bytes, false);
    read.ok = file.readFrom(in, false, &read.fileType);
    read.timeFormat = file.getTimeFormat();
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        auto& events = read.tracks.emplace_back();
        for (const auto* holder : *file.getTrack(t))
        {
            const auto& message = holder->message;
            const auto* raw = message.getRawData();
            events.push_back({static_cast<int>(message.getTimeStamp()),
                              std::vector<std::uint8_t>(raw, raw + message.getRawDataSize())});
        }
    }
    return read;
}

// Bytes of a standard MIDI file written by JUCE from tracks of (tick,
// message) pairs, for building inputs of the import.
struct TimedMessage
{
    double tick;
    juce::MidiMessage message;
};

inline juce::MemoryBlock writeWithJuce(const std::vector<std::vector<TimedMessage>>& tracks, int ticksPerQuarter,
                                       int fileType = 1)
{
    juce::MidiFile file;
    if (ticksPerQuarter > 0)
        file.setTicksPerQuarterNote(ticksPerQuarter);
    for (const auto& track : tracks)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& [tick, message] : track)
        {
            auto copy = message;
            copy.setTimeStamp(tick);
            sequence.addEvent(copy);
        }
        file.addTrack(sequence);
    }
    juce::MemoryOutputStream out;
    file.writeTo(out, fileType);
    return out.getMemoryBlock();
}
} // namespace tavrotest
