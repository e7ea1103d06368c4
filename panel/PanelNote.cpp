/*
 * Turns page notes into single log lines, limited in length and rate. Each write first refills the
 * token bucket, then either counts the note as dropped or spends a token, reports earlier drops
 * and prints the text that panelNoteText escaped and cut. The destructor reports drops still
 * unreported, so the stream must outlive the writer.
 */
#include "panel/PanelNote.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <cstdio>

namespace marrow
{
namespace
{
std::string escaped(juce::juce_wchar c)
{
    char text[8];
    std::snprintf(text, sizeof(text), "\\u%04x", static_cast<unsigned>(c));
    return text;
}

std::string utf8(juce::juce_wchar c)
{
    return juce::String::charToString(c).toStdString();
}

constexpr const char* ellipsis = "\xe2\x80\xa6";
} // namespace

std::string panelNoteText(const juce::String& text)
{
    // With a limit of 1024 and a three-byte ellipsis this is 1021: 1024 plain letters come back
    // whole, 1025 come back as 1021 plus the ellipsis. Cuts fall between pieces, so neither an
    // escape nor a UTF-8 sequence is split.
    const std::size_t roomBeforeEllipsis = PanelNoteWriter::maximumNoteBytes - std::char_traits<char>::length(ellipsis);
    std::string out;
    std::size_t lastFit = 0; // the length at which the ellipsis still fits
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto piece = isControlOrLayoutCharacter(*p) ? escaped(*p) : utf8(*p);
        if (out.size() + piece.size() > PanelNoteWriter::maximumNoteBytes)
            return out.substr(0, lastFit) + ellipsis;
        out += piece;
        if (out.size() <= roomBeforeEllipsis)
            lastFit = out.size();
    }
    return out;
}

PanelNoteWriter::PanelNoteWriter(std::ostream& streamIn) : stream(streamIn) {}

PanelNoteWriter::~PanelNoteWriter()
{
    reportDropped();
}

void PanelNoteWriter::write(const juce::Array<juce::var>& args)
{
    write(args, juce::Time::getMillisecondCounterHiRes() / 1000.0);
}

void PanelNoteWriter::write(const juce::Array<juce::var>& args, double now)
{
    if (!started)
    {
        started = true;
        lastRefill = now;
    }
    // Once the bucket is empty, half a second earns one more note.
    tokens = std::min(burstNotes, tokens + std::max(0.0, now - lastRefill) * notesPerSecond);
    // Moves only forward, so a clock that steps back cannot earn the same seconds twice.
    lastRefill = std::max(lastRefill, now);
    if (tokens < 1.0)
    {
        ++dropped;
        return;
    }
    tokens -= 1.0;

    reportDropped();
    const auto text = args.isEmpty() ? juce::String() : args.getReference(0).toString();
    stream << "Marrow Works panel: " << panelNoteText(text) << '\n';
    stream.flush();
}

void PanelNoteWriter::reportDropped()
{
    if (dropped == 0)
        return;
    stream << "Tavro: " << dropped << (dropped == 1 ? " note" : " notes")
           << " from the panel dropped (more than the log takes)" << '\n';
    stream.flush();
    dropped = 0;
}
} // namespace marrow
