#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>

namespace marrow
{
// The page's diagnostic lines, from its "panelNote" native function: argument
// 0 as text (empty when absent), written as "Marrow Works panel: " + text and
// a line feed, then flushed.
//
// The text comes from the page, so it is made safe for a terminal and a log
// first: every control character (C0, DEL, C1) and every character that
// changes the direction or the lines of text (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069, U+2028, U+2029) is written as "\u" and four
// hex digits, so one note is always one line that shows what was sent; and
// a note is cut to at most maximumNoteBytes, ending with "…". A page that
// sends notes faster than the rate allows loses the surplus; the next line
// written says how many were dropped.
class PanelNoteWriter
{
public:
    static constexpr std::size_t maximumNoteBytes = 1024;
    // Token bucket: this many notes at once, refilled at this rate.
    static constexpr double burstNotes = 20.0;
    static constexpr double notesPerSecond = 2.0;

    explicit PanelNoteWriter(std::ostream& stream);
    // Reports notes dropped since the last line.
    ~PanelNoteWriter();

    PanelNoteWriter(const PanelNoteWriter&) = delete;
    PanelNoteWriter& operator=(const PanelNoteWriter&) = delete;

    // Writes the note if the rate allows; `now` is in seconds on a clock that
    // never goes back.
    void write(const juce::Array<juce::var>& args, double now);

    // The same on the program's own clock.
    void write(const juce::Array<juce::var>& args);

private:
    void reportDropped();

    std::ostream& stream;
    double tokens = burstNotes;
    double lastRefill = 0.0;
    bool started = false;
    long long dropped = 0;
};

// A note's text as it is written: escaped and cut as described above.
std::string panelNoteText(const juce::String& text);
} // namespace marrow
