#pragma once

#include "processor/ProcessorRig.h"
#include "support/TempFolder.h"

#include "library/LoopExport.h"
#include "library/PresetDocument.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// tavro-render run as a user runs it: a process of its own, without a
// display, in a home folder of its own; the files it writes read back.

namespace rendertest
{
using namespace marrow;

inline constexpr int bd = 0;
inline constexpr int sd = 1;
inline constexpr int chh = 8;

struct Run
{
    int status = -1;
    juce::String out;
    juce::String err;
};

// The process id a started shell writes to `file`; 0 when none comes.
inline int waitForPid(const juce::File& file)
{
    for (int i = 0; i < 5000; ++i)
    {
        const auto text = file.loadFileAsString();
        if (text.endsWithChar('\n') && text.trim().containsOnly("0123456789"))
            return text.trim().getIntValue();
        juce::Thread::sleep(1);
    }
    return 0;
}

// Whether the process is there and has not ended (a zombie has ended).
inline bool isRunning(int pid)
{
    const auto stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf(")", false, false).trimStart();
    return state.isNotEmpty() && !state.startsWithChar('Z') && !state.startsWithChar('X');
}

// Runs a command with its standard error captured apart from its output,
// without DISPLAY and with HOME in `home`; `whileRunning` is called once the
// process has started. A command ended by a signal has the shell's status
// for it, 128 and the signal's number (juce::ChildProcess reads a child
// killed by a signal as one that exited with 0).
inline Run runCommand(const juce::StringArray& command, const tavrotest::TempFolder& home,
                      const std::function<void(int pid)>& whileRunning = {})
{
    const auto errors = home / "stderr.txt";
    const auto started = home / "started.pid";
    started.deleteFile();
    juce::StringArray arguments{"env",
                                "-u",
                                "DISPLAY",
                                "-u",
                                "WAYLAND_DISPLAY",
                                "HOME=" + home.folder.getFullPathName(),
                                "sh",
                                "-c",
                                "errors=$1; echo $$ > \"$2\"; shift 2; exec \"$@\" 2>\"$errors\"",
                                "sh",
                                errors.getFullPathName(),
                                started.getFullPathName()};
    arguments.addArray(command);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.toRawUTF8()));
    argv.push_back(nullptr);

    Run run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(ends[1]);
    if (failed != 0)
    {
        ::close(ends[0]);
        return run;
    }
    // Read while it runs: a progress bar on a slow machine can print more
    // than a pipe holds before the render ends.
    std::string out;
    std::thread reader([&out, from = ends[0]] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(from, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
            if (got > 0)
                out.append(buffer, static_cast<size_t>(got));
    });
    if (whileRunning)
        whileRunning(waitForPid(started));

    int status = 0;
    const auto until = juce::Time::getMillisecondCounter() + 120000;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(5);
    if (ended != pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    reader.join();
    ::close(ends[0]);
    if (ended != pid)
    {
        ADD_FAILURE() << "still running after two minutes: " << command.joinIntoString(" ");
        return run;
    }
    run.out = juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = errors.loadFileAsString();
    return run;
}

inline Run renderProgram(const juce::StringArray& arguments, const tavrotest::TempFolder& home)
{
    juce::StringArray command{TAVRO_RENDER_PROGRAM};
    command.addArray(arguments);
    return runCommand(command, home);
}

inline std::unique_ptr<juce::AudioFormatReader> readWav(const juce::File& file)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader>(format.createReaderFor(file.createInputStream().release(), true));
}

inline juce::AudioBuffer<float> readAll(const juce::File& file)
{
    const auto reader = readWav(file);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

inline bool sameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;
    return true;
}

// The loop the export renders from a processor, to compare files with.
inline juce::AudioBuffer<float> exportedLoop(OrvikProcessor& processor, int bars, double rate)
{
    const double tempo = processor.patternForExport().bpm;
    auto copy = processor.createOfflineCopy(tempo);
    std::atomic<bool> cancel{false};
    auto audio = renderLoopAudio(*copy, rate, tempo, bars, cancel);
    return audio ? audio->loop : juce::AudioBuffer<float>();
}

// A preset of two bars at 128 bpm: a 32-step kick lane and hats.
inline juce::File writeGroovePreset(const tavrotest::TempFolder& folder)
{
    proctest::ProcessorRig rig(44100.0);
    rig.set("chh_rev", 60.0f);
    rig->editPattern([](Pattern& p) {
        p.steps.fill(0);
        p.fill.fill(0);
        p.steps[bd] = 0x0000100100011111ull;
        p.length[bd] = 32;
        p.steps[chh] = 0x4444;
        p.steps[sd] = 0x1010;
    });
    rig->editSettings([](SequencerSettings& s) { s.bpm = 128.0; });
    const auto file = folder / "groove.tavropreset";
    file.replaceWithText(writePresetDocument(*rig));
    return file;
}

// A preset at 120 bpm with one lane of sixteenths per length, from the bass
// drum on, each with its first step on.
inline juce::File writePolymeterPreset(const tavrotest::TempFolder& folder, const std::vector<int>& lengths,
                                       const juce::String& name = "polymeter")
{
    proctest::ProcessorRig rig(44100.0);
    rig->editPattern([&lengths](Pattern& p) {
        p.steps.fill(0);
        p.fill.fill(0);
        for (std::size_t lane = 0; lane < lengths.size(); ++lane)
        {
            p.steps[lane] = 1;
            p.length[lane] = lengths[lane];
        }
    });
    const auto file = folder / (name + ".tavropreset");
    file.replaceWithText(writePresetDocument(*rig));
    return file;
}

// One bar at 100 bpm: kick on the beats, snare on two and four (96 ticks per
// quarter note, General MIDI notes on channel 10).
inline juce::File writeBeatMidi(const tavrotest::TempFolder& folder, bool smpte = false)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(600000), 0.0);
    for (int beat = 0; beat < 4; ++beat)
    {
        track.addEvent(juce::MidiMessage::noteOn(10, 36, static_cast<juce::uint8>(100)), beat * 96.0);
        if (beat % 2 == 1)
            track.addEvent(juce::MidiMessage::noteOn(10, 38, static_cast<juce::uint8>(120)), beat * 96.0);
    }
    track.addEvent(juce::MidiMessage::endOfTrack(), 384.0);
    juce::MidiFile file;
    if (smpte)
        file.setSmpteTimeFormat(25, 40);
    else
        file.setTicksPerQuarterNote(96);
    file.addTrack(track);
    const auto target = folder / (smpte ? "smpte.mid" : "beat.mid");
    juce::FileOutputStream stream(target);
    stream.setPosition(0);
    stream.truncate();
    file.writeTo(stream);
    return target;
}

inline int filesIn(const juce::File& folder, const juce::String& pattern)
{
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, pattern);
}

inline juce::String soxInfo(const juce::String& flag, const juce::File& file, const tavrotest::TempFolder& home)
{
    return runCommand({"sox", "--i", flag, file.getFullPathName()}, home).out.trim();
}
} // namespace rendertest
