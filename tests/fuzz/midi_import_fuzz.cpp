// libFuzzer target: the MIDI pattern import on arbitrary bytes, under both
// note maps with melodic toms on. Whatever the bytes, the answer is a
// pattern within its ranges or one of the three refusals.
#include "catalogue/InstrumentTable.h"
#include "library/MidiImport.h"

#include <cstddef>
#include <cstdint>

// Feeds the same bytes to importMidiPattern twice, once per note map, with settings built afresh
// for each pass. A refusal is checked by its message alone, while a pattern has its fields checked
// and is then converted by midiImportResult. A broken expectation traps, which libFuzzer reports
// as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const bool generalMidi : {false, true})
    {
        marrow::MidiImportSettings settings;
        settings.tomChannels[2] = 2;
        settings.tomChannels[3] = 3;
        settings.tomChannels[4] = 4;
        settings.melodicToms = true;
        settings.generalMidiCurrent = generalMidi;
        settings.instrumentForNote = [](int note, bool gm) { return marrow::instrumentForNote(note, gm); };
        const auto result = marrow::importMidiPattern(data, size, settings);
        if (!result.pattern)
        {
            // Refusals are matched by exact text, so rewording one in the importer traps here
            // until this list follows.
            if (result.message != "Not a MIDI file" && result.message != "MIDI timing not in beats"
                && result.message != "No Tavro notes in the file")
                __builtin_trap();
            continue;
        }
        const auto& pattern = *result.pattern;
        if (result.message != "Imported" || pattern.length % 16 != 0 || pattern.length < 16 || pattern.length > 64)
            __builtin_trap();
        // A missing tempo is allowed; the negated comparison makes NaN trap along with zero and
        // negatives.
        if (pattern.bpm && !(*pattern.bpm > 0.0))
            __builtin_trap();
        for (std::size_t lane = 0; lane < pattern.steps.size(); ++lane)
            for (std::size_t step = 0; step < pattern.steps[lane].size(); ++step)
            {
                // Steps past the length must be 0, yet their velocities and pitches must still be
                // in range: at length 16, a velocity of 0 at step 16 traps.
                const bool inside = static_cast<int>(step) < pattern.length;
                if (pattern.steps[lane][step] > 2 || (!inside && pattern.steps[lane][step] != 0)
                    || pattern.velocities[lane][step] < 1 || pattern.velocities[lane][step] > 127
                    || pattern.pitches[lane][step] < -24 || pattern.pitches[lane][step] > 24)
                    __builtin_trap();
            }
        // The string length does not depend on pattern.length: 16 steps must give 128 characters
        // just as 64 do.
        const auto answer = marrow::midiImportResult(result);
        if (answer["seq"]["lanes"].size() != 11 || answer["seq"]["vels"][10].toString().length() != 128)
            __builtin_trap();
    }
    return 0;
}
