#include "panel/PanelNote.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(PanelNote, WritesOneLineWithTheMakersPrefix)
{
    struct Case
    {
        juce::Array<juce::var> args;
        const char* written;
    };
    const Case cases[] = {
        {{}, "Marrow Works panel: \n"},
        {{"page up after 120 ms"}, "Marrow Works panel: page up after 120 ms\n"},
        {{42}, "Marrow Works panel: 42\n"},
        {{"first", "second"}, "Marrow Works panel: first\n"},
        {{"two\nlines\r\tand a tab"}, "Marrow Works panel: two lines  and a tab\n"},
        {{juce::String::fromUTF8("Tempo \xe2\x99\xa9 = 120")}, "Marrow Works panel: Tempo \xe2\x99\xa9 = 120\n"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream stream;
        marrow::writePanelNote(c.args, stream);
        EXPECT_EQ(stream.str(), c.written);
    }
}
