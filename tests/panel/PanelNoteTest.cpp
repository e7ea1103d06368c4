/*
 * Checks how a note from the page becomes a line of the log. panelNoteText escapes characters that
 * could steer a terminal and cuts the text to a byte limit; PanelNoteWriter adds prefix and line
 * end and limits the rate with a bucket of tokens. The writer gets its stream and the time in
 * seconds from the caller, so the tests read the output from a string and move the clock without
 * waiting.
 */
#include "panel/PanelNote.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using marrow::PanelNoteWriter;

namespace
{
// juce::String takes a plain char pointer as ASCII, so text with bytes above 0x7f has to be
// decoded explicitly.
juce::String fromUtf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

TEST(PanelNote, WritesOneLineWithTheMakersPrefix)
{
    struct Case
    {
        juce::Array<juce::var> args;
        const char* written;
    };
    // No argument gives an empty note, a number is written as text, and arguments after the first
    // are ignored.
    const Case cases[] = {
        {{}, "Marrow Works panel: \n"},
        {{"page up after 120 ms"}, "Marrow Works panel: page up after 120 ms\n"},
        {{42}, "Marrow Works panel: 42\n"},
        {{"first", "second"}, "Marrow Works panel: first\n"},
        {{fromUtf8("Tempo \xe2\x99\xa9 = 120")}, "Marrow Works panel: Tempo \xe2\x99\xa9 = 120\n"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream stream;
        // Each case gets a new writer and with it a full bucket, so the rate limit plays no part
        // here.
        PanelNoteWriter(stream).write(c.args, 0.0);
        EXPECT_EQ(stream.str(), c.written);
    }
}

// Text that would move the terminal's cursor, start a control sequence, turn
// the rest of the line around or begin a new line is shown, not obeyed.
TEST(PanelNote, ControlAndDirectionCharactersAreWrittenAsEscapes)
{
    struct Case
    {
        const char* what;
        juce::String text;
        const char* written;
    };
    // Some literals are split because a hexadecimal escape takes in all the hex digits after it:
    // "\x7f" directly followed by b would be read as one number. The cases that stay lie right
    // beside escaped ranges: U+00A0 follows the last C1 control U+009F, and U+200D comes before
    // the mark U+200E.
    const Case cases[] = {
        {"line feed, carriage return, tab", "two\nlines\r\tand a tab", "two\\u000alines\\u000d\\u0009and a tab"},
        {"escape sequence", "\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m"},
        {"delete",
         "a\x7f"
         "b",
         "a\\u007fb"},
        {"C1 control sequence introducer",
         fromUtf8("\xc2\x9b"
                  "2J"),
         "\\u009b2J"},
        {"C1 next line",
         fromUtf8("a\xc2\x85"
                  "b"),
         "a\\u0085b"},
        {"last C1 control", fromUtf8("\xc2\x9f"), "\\u009f"},
        {"no-break space stays",
         fromUtf8("a\xc2\xa0"
                  "b"),
         "a\xc2\xa0"
         "b"},
        {"right-to-left override",
         fromUtf8("file\xe2\x80\xae"
                  "txt.exe"),
         "file\\u202etxt.exe"},
        {"left-to-right embedding",
         fromUtf8("\xe2\x80\xaa"
                  "x"),
         "\\u202ax"},
        {"isolates",
         fromUtf8("\xe2\x81\xa6"
                  "a\xe2\x81\xa9"),
         "\\u2066a\\u2069"},
        {"marks", fromUtf8("\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c"), "\\u200e\\u200f\\u061c"},
        {"line and paragraph separators",
         fromUtf8("a\xe2\x80\xa8"
                  "b\xe2\x80\xa9"),
         "a\\u2028b\\u2029"},
        {"zero-width joiner stays",
         fromUtf8("a\xe2\x80\x8d"
                  "b"),
         "a\xe2\x80\x8d"
         "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::panelNoteText(c.text), c.written) << c.what;
}

TEST(PanelNote, ALongNoteIsCutAtACharacterWithinOneKibibyte)
{
    constexpr auto limit = PanelNoteWriter::maximumNoteBytes;
    const std::string ellipsis = "\xe2\x80\xa6";
    struct Case
    {
        const char* what;
        juce::String text;
        std::string written;
    };
    const auto plain = [](std::size_t n) { return std::string(n, 'a'); };
    // The ellipsis takes three bytes, so a cut text keeps at most limit - 3 bytes of its own. In
    // the last case the first escape would end at limit - 2, and the ellipsis after it at limit +
    // 1. Dropping that escape whole leaves limit - 5 bytes in all.
    const Case cases[] = {
        {"exactly the limit", plain(limit), plain(limit)},
        {"one byte more", plain(limit + 1), plain(limit - 3) + ellipsis},
        {"much more", juce::String::repeatedString("b", 1 << 20), std::string(limit - 3, 'b') + ellipsis},
        {"three-byte characters across the cut", juce::String::repeatedString(fromUtf8("\xe2\x99\xa9"), 400),
         [&] {
             std::string kept;
             // 340 characters of three bytes make 1020, or 1023 with the ellipsis. One more
             // character would make 1026, beyond 1024.
             for (int i = 0; i < 340; ++i)
                 kept += "\xe2\x99\xa9";
             return kept + ellipsis;
         }()},
        // One escape (six bytes) still fits, the second does not, and the
        // first must then go to leave room for the ellipsis.
        {"an escape is never split", juce::String(plain(limit - 8)) + "\n\n", plain(limit - 8) + ellipsis},
    };
    for (const auto& c : cases)
    {
        const auto written = marrow::panelNoteText(c.text);
        EXPECT_LE(written.size(), limit) << c.what;
        EXPECT_EQ(written, c.written) << c.what;
    }
}

// A page that floods the log gets its first notes through and then one note
// per half second; what was dropped is counted on the next line written, or
// when the writer goes.
TEST(PanelNote, NotesBeyondTheRateAreDroppedAndCounted)
{
    std::ostringstream stream;
    // Returns the lines written since the last call and empties the stream, so each check sees
    // only its own step.
    const auto lines = [&] {
        std::vector<std::string> result;
        std::istringstream in(stream.str());
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        stream.str({});
        return result;
    };
    {
        // The writer reports its last drops when it is destroyed, so it has a scope of its own
        // inside the stream's lifetime.
        PanelNoteWriter writer(stream);
        // At one and the same time 20 notes pass, numbered 0 to 19, and 5 are dropped.
        for (int i = 0; i < 25; ++i)
            writer.write({juce::String(i)}, 100.0);
        auto written = lines();
        ASSERT_EQ(written.size(), std::size_t(PanelNoteWriter::burstNotes));
        EXPECT_EQ(written.back(), "Marrow Works panel: 19");

        // 0.4 seconds at two notes per second is 0.8 of a token, not enough for a note. This is
        // the sixth drop, and a drop alone writes nothing.
        writer.write({"too soon"}, 100.4);
        EXPECT_TRUE(lines().empty()) << "less than one note's worth of time has passed";

        // One second after the burst there are two tokens. This note takes one; the line about
        // drops takes none, so "again" still passes and "once more" does not.
        writer.write({"after a second"}, 101.0);
        written = lines();
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0], "Tavro: 6 notes from the panel dropped (more than the log takes)");
        EXPECT_EQ(written[1], "Marrow Works panel: after a second");

        writer.write({"again"}, 101.0);
        writer.write({"once more"}, 101.0);
        written = lines();
        ASSERT_EQ(written.size(), 1u) << "one token was left from the second";
        EXPECT_EQ(written[0], "Marrow Works panel: again");

        // The long pause fills the bucket to 20, not more. This note takes one, so 19 of the 30
        // that follow are written and 11 dropped.
        writer.write({"after a long quiet"}, 1000.0);
        written = lines();
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0], "Tavro: 1 note from the panel dropped (more than the log takes)");
        for (int i = 0; i < 30; ++i)
            writer.write({"flood"}, 1000.0);
        EXPECT_EQ(lines().size(), std::size_t(PanelNoteWriter::burstNotes) - 1)
            << "the bucket refills to its size only";
    }
    // No further note was written, so this line can only come from the writer's destructor.
    const auto last = lines();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0], "Tavro: 11 notes from the panel dropped (more than the log takes)");
}
