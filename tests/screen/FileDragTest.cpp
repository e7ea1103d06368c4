#include "panel/NativeRig.h"
#include "support/PrivateScreen.h"

#include "panel/FileDrag.h"

#include <mutex>
#include <thread>

// "dragMidi" drags the written MIDI file out of the program for real: under
// a private Xvfb, a drop target of the test's own (an X11 window speaking
// XDND, as file managers and audio programs do) accepts the drop, reads the
// "text/uri-list" and the file it names.

namespace
{
// A child process whose standard output is collected line by line.
class LineProcess
{
public:
    explicit LineProcess(const juce::StringArray& command)
    {
        started = process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        if (started)
            // JUCE reads the pipe with fread, which waits for the whole
            // buffer: one byte at a time keeps lines coming as they are written.
            reader = std::thread([this] {
                char byte = 0;
                while (process.readProcessOutput(&byte, 1) == 1)
                {
                    const std::lock_guard guard(lock);
                    output += byte;
                }
            });
    }

    ~LineProcess()
    {
        process.kill();
        if (reader.joinable())
            reader.join();
    }

    // The rest of the first line that starts with `prefix`, once it is there.
    std::optional<std::string> waitForLine(const std::string& prefix, std::chrono::milliseconds timeout)
    {
        std::optional<std::string> found;
        tavrotest::pumpMessagesUntil(
            [&] {
                const std::lock_guard guard(lock);
                const auto at = output.find(prefix);
                if (at == std::string::npos || (at != 0 && output[at - 1] != '\n'))
                    return false;
                const auto end = output.find('\n', at);
                if (end == std::string::npos)
                    return false;
                found = output.substr(at + prefix.size(), end - at - prefix.size());
                return true;
            },
            timeout);
        return found;
    }

    std::string everything()
    {
        const std::lock_guard guard(lock);
        return output;
    }

    bool started = false;

private:
    juce::ChildProcess process;
    std::thread reader;
    std::mutex lock;
    std::string output;
};

// Runs xdotool with these arguments while the message thread keeps going.
bool xdotool(const juce::StringArray& arguments)
{
    return tavrotest::runWhilePumping([arguments] {
        juce::ChildProcess tool;
        juce::StringArray command{"xdotool"};
        command.addArray(arguments);
        if (!tool.start(command, 0))
            return false;
        return tool.waitForProcessToFinish(10000) && tool.getExitCode() == 0;
    });
}

// The side of the page in a real window: it drags from that window.
struct WindowSide : paneltest::RecordingSide
{
    using RecordingSide::RecordingSide;
    bool dragFileOut(const juce::File& file) override { return marrow::startFileDrag(*source, file); }
    juce::Component* source = nullptr;
};

std::string hexOf(const juce::MemoryBlock& bytes)
{
    return juce::String::toHexString(bytes.getData(), static_cast<int>(bytes.getSize()), 0).toStdString();
}
} // namespace

TEST(FileDrag, ADraggedPatternReachesAnXdndDropTargetAsItsFile)
{
    ASSERT_TRUE(tavrotest::useScreen());
    paneltest::NativeRig rig;
    rig.processor().editPattern([](marrow::Pattern& pattern) { pattern.steps[1] = 0x0101; });

    LineProcess target(
        {TAVRO_SYSTEM_PYTHON, TAVRO_SOURCE_DIR "/tests/screen/xdnd_drop_target.py", "700", "100", "300", "300", "30"});
    ASSERT_TRUE(target.started);
    ASSERT_TRUE(target.waitForLine("ready", std::chrono::seconds(10)))
        << "the drop target came up: " << target.everything();

    juce::Component panel;
    panel.setBounds(0, 0, 400, 400);
    panel.addToDesktop(0);
    panel.setVisible(true);
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return panel.isShowing() && panel.getPeer() != nullptr; }));
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));

    WindowSide side(rig.processor(), rig.dialogs);
    side.source = &panel;
    const auto table = marrow::withNativeFunctions({}, rig.processor(), side);

    // The user presses on the panel, the page asks for the drag ...
    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1"}));
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    juce::var started;
    table.getNativeFunctions().at("dragMidi")({}, [&](juce::var result) { started = result; });
    EXPECT_EQ(started, juce::var(true)) << "the drag started";

    // ... and carries it over the target and lets go.
    ASSERT_TRUE(xdotool({"mousemove", "820", "220", "sleep", "0.3", "mousemove", "830", "230", "sleep", "0.3",
                         "mousemove", "840", "240", "sleep", "0.3", "mouseup", "1"}));

    const auto uris = target.waitForLine("dropped ", std::chrono::seconds(10));
    ASSERT_TRUE(uris.has_value()) << "the target received a drop: " << target.everything();
    const auto file = rig.processor().writeDragMidi();
    EXPECT_EQ(*uris, juce::URL(file).toString(false).toStdString()) << "one file URI, blanks escaped";
    EXPECT_EQ(uris->find(' '), std::string::npos);

    const auto bytes = target.waitForLine("bytes ", std::chrono::seconds(10));
    ASSERT_TRUE(bytes.has_value());
    juce::MemoryBlock written;
    ASSERT_TRUE(file.loadFileAsData(written));
    EXPECT_GT(written.getSize(), 14u);
    EXPECT_EQ(*bytes, hexOf(written)) << "the target read the pattern's MIDI file";

    panel.removeFromDesktop();
}

TEST(FileDrag, NoDragWithoutAWindowOrAFile)
{
    juce::Component offScreen;
    const auto missing = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tavro-no-such.mid");
    EXPECT_FALSE(marrow::startFileDrag(offScreen, missing));
    tavrotest::TempFolder folder;
    const auto file = folder / "x.mid";
    ASSERT_TRUE(file.replaceWithText("MThd"));
    EXPECT_FALSE(marrow::startFileDrag(offScreen, file)) << "a component that is not on screen cannot drag";
}
