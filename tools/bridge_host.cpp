// Tavro's page on a real processor without the program around it: the real
// bridge with the embedded page, every native function, the state snapshot
// and the status push, with no display and no audio device. The page's
// browser tests use it, and so can anyone trying the page in a browser.
//
//   tavro-bridge-host [--play] [--kits <folder>] [--as program|plugin]   serve; open the printed URL in a browser
//   tavro-bridge-host --window [--play]            the real editor in a window of its own
//
// Serving, the first line on the standard output is "url <start URL>" (the
// URL holds the bridge's secret: this is a test tool, its output belongs to
// whoever started it). With --window it is "root <root URL>". With --play
// the processor's audio callback runs on a clock of the host's own at 48000
// Hz, in blocks of 480 frames, so the sequencer plays and the status push
// moves. --kits keeps user kits in that folder instead of the user's own.
// --as makes the processor the program's or a plug-in's kind of instance
// (what it offers to follow, for one) instead of a private one.
//
// Then it reports, one a line on the standard output:
//   call <name>            each native call, as it arrives
//   dialog <save|open> <title>   a file dialog the page opened
//   reload                 the page asked to be loaded again ("reset")
// and reads commands, one a line, from its standard input:
//   choose <path>          the next file dialog chooses that file
//   cancel                 the next file dialog is cancelled (the default)
//   synth <seconds>        instead of the processor's status events, a seeded
//                          synthetic stream of 60 a second (tools/SyntheticTicks.h);
//                          when it ends: "synth done <last event as JSON>"; the
//                          processor's own events stay off until "push"
//   push                   the processor's status events again
//   clock <bpm>            with --play, MIDI clock at that tempo in every block
//                          (0: none), as from a master on a MIDI input
//   quit                   stop (so does the end of the input)

#include "library/KitFolder.h"
#include "panel/HeadlessPanel.h"
#include "panel/OrvikEditor.h"
#include "processor/OrvikProcessor.h"
#include "processor/SampleSet.h"
#include "tools/SyntheticTicks.h"

#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
void report(const juce::String& line)
{
    std::cout << line << std::endl;
}

// Answers for the file dialogs, queued by the "choose" and "cancel" commands.
struct DialogAnswers
{
    std::mutex lock;
    std::deque<juce::File> queued;

    void push(const juce::File& file)
    {
        const std::lock_guard guard(lock);
        queued.push_back(file);
    }

    juce::File next()
    {
        const std::lock_guard guard(lock);
        if (queued.empty())
            return {};
        auto file = queued.front();
        queued.pop_front();
        return file;
    }
};

// File dialogs answered from the queue, later on the message thread as the
// real ones are.
class QueuedDialogs : public marrow::FileDialogs
{
public:
    explicit QueuedDialogs(std::shared_ptr<DialogAnswers> answers) : answers(std::move(answers)) {}
    ~QueuedDialogs() override { *alive = false; }

    void chooseFileToSave(const juce::String& title, const juce::File&, const juce::String&, Chosen chosen) override
    {
        answerLater("save", title, std::move(chosen));
    }

    void chooseFileToOpen(const juce::String& title, const juce::File&, const juce::String&, Chosen chosen) override
    {
        answerLater("open", title, std::move(chosen));
    }

    void close() override { ++generation; }

private:
    void answerLater(const char* kind, const juce::String& title, Chosen chosen)
    {
        report(juce::String("dialog ") + kind + " " + title);
        const int request = ++generation;
        juce::MessageManager::callAsync([this, flag = alive, request, chosen = std::move(chosen)] {
            if (*flag && request == generation)
                chosen(answers->next());
        });
    }

    std::shared_ptr<DialogAnswers> answers;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int generation = 0;
};

// Every native function reports its calls before it runs.
marrow::BridgeOptions reportingCalls(marrow::BridgeOptions options)
{
    auto reporting = options;
    for (const auto& [name, function] : options.getNativeFunctions())
        reporting = reporting.withNativeFunction(
            juce::String(name), [name = juce::String(name), function](const juce::Array<juce::var>& args,
                                                                      marrow::NativeFunctionCompletion done) {
                report("call " + name);
                function(args, std::move(done));
            });
    return reporting;
}

// The processor's audio callback on a clock of its own: 480 frames every
// 10 ms of steady time, as a 48000 Hz device would call it. With a MIDI
// clock tempo set ("clock <bpm>" on standard input), the blocks carry MIDI
// clock (24 a beat) at that tempo, as a master on a MIDI input would send it.
class OwnClock
{
public:
    std::atomic<double> clockBpm{0.0};

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;

    explicit OwnClock(juce::AudioProcessor& processor) : processor(processor)
    {
        processor.setPlayConfigDetails(0, 2, sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
        thread = std::thread([this] { run(); });
    }

    ~OwnClock()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds(static_cast<int>(1e6 * blockSize / sampleRate));
        auto due = std::chrono::steady_clock::now();
        double nextClock = 0.0; // frames into the current block
        while (running)
        {
            midi.clear();
            const double bpm = clockBpm.load();
            if (bpm > 0.0)
            {
                const double period = sampleRate * 60.0 / (bpm * 24.0);
                for (; nextClock < blockSize; nextClock += period)
                    midi.addEvent(juce::MidiMessage::midiClock(), static_cast<int>(nextClock));
                nextClock -= blockSize;
            }
            else
            {
                nextClock = 0.0;
            }
            processor.processBlock(buffer, midi);
            due += period;
            std::this_thread::sleep_until(due);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running{true};
    std::thread thread;
};

juce::String optionValue(const juce::StringArray& arguments, const juce::String& option)
{
    const int index = arguments.indexOf(option);
    return index >= 0 ? arguments[index + 1] : juce::String();
}

// Runs as a JUCE application, so that JUCE's web view (with --window) starts
// its WebKit process the way the real program does.
class BridgeHostApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tavro bridge host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        const auto arguments = juce::StringArray::fromTokens(commandLine, true);
        // "--as program" or "--as plugin": the processor as that kind of
        // instance (what it offers to follow, for one); else a private one.
        const auto kind = optionValue(arguments, "--as");
        const auto instance = kind == "program"  ? marrow::OrvikProcessor::Instance::standalone
                              : kind == "plugin" ? marrow::OrvikProcessor::Instance::plugin
                                                 : marrow::OrvikProcessor::Instance::privateCopy;
        processor = std::make_unique<marrow::OrvikProcessor>(marrow::loadEmbeddedSampleSet(), instance);
        const auto kits = optionValue(arguments, "--kits").unquoted();
        if (kits.isNotEmpty())
            marrow::useKitFolder(*processor, juce::File::getCurrentWorkingDirectory().getChildFile(kits));
        else
            marrow::useUserKitFolder(*processor);

        if (arguments.contains("--window"))
            showWindow();
        else if (!serve())
            return;
        if (arguments.contains("--play"))
            clock = std::make_unique<OwnClock>(*processor);
        readCommands();
    }

    void shutdown() override
    {
        clock.reset();
        window.reset();
        panel.reset();
        processor.reset();
    }

private:
    bool serve()
    {
        panel = std::make_unique<marrow::HeadlessPanel>(
            *processor, [this] { return std::make_unique<QueuedDialogs>(answers); }, reportingCalls);
        if (!panel->isRunning())
        {
            std::cerr << "tavro-bridge-host: the loopback server could not start" << std::endl;
            setApplicationReturnValue(1);
            quit();
            return false;
        }
        panel->onReload = [] { report("reload"); };
        report("url " + panel->startUrl());
        return true;
    }

    void showWindow()
    {
        window = std::make_unique<juce::DocumentWindow>("Tavro bridge host", juce::Colour(0xff0b0b0c),
                                                        juce::DocumentWindow::allButtons);
        auto* editor = new marrow::OrvikEditor(*processor);
        window->setContentOwned(editor, true);
        window->setResizable(true, false);
        window->setVisible(true);
        report("root " + editor->panelView()->getResourceProviderRoot());
    }

    // Reads commands on a thread of its own and hands them to the message thread.
    void readCommands()
    {
        std::thread([this, answers = answers] {
            std::string line;
            while (std::getline(std::cin, line) && line != "quit")
            {
                if (line.starts_with("choose "))
                    answers->push(juce::File::getCurrentWorkingDirectory().getChildFile(line.substr(7)));
                else if (line == "cancel")
                    answers->push({});
                else if (line.starts_with("synth "))
                {
                    const auto events = juce::roundToInt(juce::String(line.substr(6)).getDoubleValue() * 60.0);
                    juce::MessageManager::callAsync([this, events] { startSynthetic(events); });
                }
                else if (line.starts_with("clock "))
                {
                    const double bpm = juce::String(line.substr(6)).getDoubleValue();
                    juce::MessageManager::callAsync([this, bpm] {
                        if (clock != nullptr)
                            clock->clockBpm.store(bpm);
                    });
                }
                else if (line == "push")
                    juce::MessageManager::callAsync([this] {
                        if (panel != nullptr)
                            panel->holdStatus(false);
                    });
            }
            juce::MessageManager::callAsync([] { juce::JUCEApplicationBase::quit(); });
        }).detach();
    }

    void startSynthetic(int events)
    {
        if (panel == nullptr)
            return;
        panel->holdStatus(true);
        synthetic.start(
            events,
            [this](const juce::var& payload) { panel->webBridge().emitEventIfBrowserIsVisible("tick", payload); },
            [](const juce::var& last) { report("synth done " + juce::JSON::toString(last, true)); });
    }

    SyntheticTicks synthetic;
    std::shared_ptr<DialogAnswers> answers = std::make_shared<DialogAnswers>();
    std::unique_ptr<marrow::OrvikProcessor> processor;
    std::unique_ptr<marrow::HeadlessPanel> panel;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<OwnClock> clock;
};
} // namespace

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new BridgeHostApp(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
