/*
 * Sends commands to a FileExchange as the page would, answers the scripted dialogs, and checks the
 * JSON answers, the files written and the processor's state. A command either answers at once or
 * opens a dialog and stays busy until that dialog is answered or cancelled, so most tests follow
 * the order run, answer, inspect. Tests of refused files take a fingerprint of the processor first
 * and compare it afterwards, which shows that nothing was partly applied. Each test's rig has its
 * own home folder, so files and the remembered dialog folder don't leak between tests.
 */
#include "library/ExchangeRig.h"
#include "support/MessagePump.h"

#include "catalogue/InstrumentTable.h"
#include "library/MidiImport.h"
#include "library/PresetDocument.h"
#include "processor/PatternMidi.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <thread>

using namespace marrow;
using namespace librarytest;
using namespace statetest;

namespace
{
// Builds the command array: the name first, then its arguments. An empty list gives an empty
// array, which is itself a tested case.
juce::Array<juce::var> args(std::initializer_list<juce::var> values)
{
    juce::Array<juce::var> result;
    for (const auto& value : values)
        result.add(value);
    return result;
}

// Looks at files directly in the folder, not in subfolders. The names are sorted with case
// respected, so results can be compared with a fixed list whatever order the file system returns.
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}

// One command with the dialog it must open. A void argument means the command is sent alone, and
// proposed stays empty for load dialogs, which start at a folder instead of a file name.
struct DialogCase
{
    const char* command;
    juce::var argument;
    bool save;
    const char* title;
    const char* proposed; // save dialogs only
    const char* wildcard;
};
} // namespace

TEST(FileExchange, EachCommandShowsItsDialog)
{
    // The instrument index may come as a number or as text: 0 proposes the Bass Drum and "10" the
    // Ride. The 120 BPM in the MIDI name is the tempo of an unedited processor.
    const DialogCase cases[] = {
        {"presetSave", {}, true, "Save preset", "Tavro preset.tavropreset", "*.tavropreset"},
        {"presetLoad", {}, false, "Load preset", "", "*.tavropreset"},
        {"soundSave", 0, true, "Save sound", "Tavro Bass Drum.tavrosound", "*.tavrosound"},
        {"soundSave", "10", true, "Save sound", "Tavro Ride.tavrosound", "*.tavrosound"},
        {"soundLoad", {}, false, "Load sound", "", "*.tavrosound"},
        {"midiExport", {}, true, "Export MIDI", "Tavro pattern 120 BPM.mid", "*.mid"},
        {"midiImport", {}, false, "Import MIDI", "", "*.mid;*.midi"},
    };
    ExchangeRig r;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        // The rig is shared by all cases, so old answers are dropped to let the size check below
        // count this command's answer alone.
        r.answers.clear();
        r.run(c.argument.isVoid() ? args({c.command}) : args({c.command, c.argument}));
        ASSERT_TRUE(r.log->isOpen());
        EXPECT_TRUE(r.exchange->isBusy());
        EXPECT_TRUE(r.answers.empty()) << "answered when the dialog closes";
        const auto& request = r.log->last();
        EXPECT_EQ(request.save, c.save);
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.wildcard, c.wildcard);
        if (c.save)
        {
            EXPECT_EQ(request.initial.getFileName(), c.proposed);
            EXPECT_EQ(request.initial.getParentDirectory(), lastFolder());
        }
        else
        {
            EXPECT_EQ(request.initial, lastFolder());
        }

        // A cancelled dialog still produces an answer, with an empty message, so the caller learns
        // that the command has ended.
        r.log->cancel();
        ASSERT_EQ(r.answers.size(), 1u);
        EXPECT_EQ(juce::JSON::toString(r.answers[0], true), "{\"msg\": \"\"}");
        EXPECT_FALSE(r.exchange->isBusy());
    }
    EXPECT_TRUE(filesIn(lastFolder()).isEmpty()) << "a cancelled dialog writes nothing";
}

TEST(FileExchange, CommandsAnsweredAtOnce)
{
    // Instrument indexes 11 and -1 are out of range and a missing one is refused too. Command
    // names are case sensitive, so "presetsave" is as unknown as "export". The "wav" command fails
    // because this rig has been given no loop renderer.
    const juce::Array<juce::var> cases[] = {args({"soundSave", 11}), args({"soundSave", -1}), args({"soundSave"}),
                                            args({"presetsave"}),    args({"export"}),        args({}),
                                            args({"wav", 4})};
    const char* messages[] = {"", "", "", "", "", "", "Can't render"};
    ExchangeRig r;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        r.answers.clear();
        r.run(cases[i]);
        ASSERT_EQ(r.answers.size(), 1u) << i;
        EXPECT_EQ(r.lastMessage(), messages[i]) << i;
        EXPECT_TRUE(r.log->requests.empty()) << "no dialog for case " << i;
        EXPECT_FALSE(r.exchange->isBusy());
    }
}

TEST(FileExchange, BusyWhileADialogIsOpen)
{
    ExchangeRig r;
    r.run(args({"presetSave"}));
    ASSERT_TRUE(r.log->isOpen());
    r.run(args({"presetSave"}));
    r.run(args({"midiImport"}));
    // Even an unknown command is answered "Busy" here, though it gets an empty message when idle:
    // the busy check comes before the command is looked up.
    r.run(args({"nonsense"}));
    ASSERT_EQ(r.answers.size(), 3u);
    for (const auto& answer : r.answers)
        EXPECT_EQ(juce::JSON::toString(answer, true), "{\"msg\": \"Busy\"}");
    EXPECT_EQ(r.log->requests.size(), 1u) << "no second dialog";

    r.log->cancel(); // the preset dialog
    EXPECT_EQ(r.lastMessage(), "");
    EXPECT_FALSE(r.exchange->isBusy());

    // The busy flag is cleared before the answer, so the page may start the
    // next command from the answer itself.
    bool startedNext = false;
    // Starts the next command from inside the answer callback. If the busy flag were still set at
    // that point, soundLoad would be refused and startedNext would stay false.
    r.exchange->save("First", "first.txt", "*.txt", bytesOf("x"), [&r, &startedNext](juce::var result) {
        r.answers.push_back(result);
        r.run(args({"soundLoad"}));
        startedNext = r.log->isOpen() && r.log->last().title == "Load sound";
    });
    EXPECT_TRUE(r.exchange->isBusy());
    // The answer callback runs within this call, so startedNext can be checked directly afterwards
    // without pumping messages.
    r.log->answer(r.inFolder("first"));
    EXPECT_TRUE(startedNext);
    EXPECT_TRUE(r.inFolder("first.txt").existsAsFile());
    EXPECT_TRUE(r.exchange->isBusy()) << "the load dialog is open";
}

TEST(FileExchange, SavedFilesGetTheExtensionAndTheFolderIsRemembered)
{
    ExchangeRig r;
    // Differs from the starting dialog folder, so the checks below can tell a remembered folder
    // from the default one.
    const auto elsewhere = r.home.path().getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());

    r.run(args({"presetSave"}));
    // The name lacks an extension, so .tavropreset is added; a successful save also makes this
    // folder the start of later dialogs, whatever their kind.
    r.log->answer(elsewhere.getChildFile("mine"));
    EXPECT_EQ(r.lastMessage(), "Saved");
    EXPECT_TRUE(elsewhere.getChildFile("mine.tavropreset").existsAsFile());
    EXPECT_EQ(lastFolder(), elsewhere);

    r.run(args({"soundSave", 1}));
    EXPECT_EQ(r.log->last().initial, elsewhere.getChildFile("Tavro Snare Drum.tavrosound"));
    // An extension that matches apart from case counts as present, so the file keeps this name and
    // doesn't become kept.TAVROSOUND.tavrosound.
    r.log->answer(elsewhere.getChildFile("kept.TAVROSOUND"));
    EXPECT_EQ(r.lastMessage(), "Saved");

    r.run(args({"midiExport"}));
    // The name contains .mid but doesn't end in it. The extension is appended, not swapped for the
    // last one, giving loop.mid.txt.mid.
    r.log->answer(elsewhere.getChildFile("loop.mid.txt"));
    EXPECT_EQ(filesIn(elsewhere), juce::StringArray({"kept.TAVROSOUND", "loop.mid.txt.mid", "mine.tavropreset"}));

    r.run(args({"presetLoad"}));
    EXPECT_EQ(r.log->last().initial, elsewhere);
    r.log->cancel();
}

TEST(FileExchange, AFailedWriteIsNeverReportedAsSaved)
{
    ExchangeRig r;
    r.run(args({"presetSave"}));
    // The parent folder doesn't exist and isn't created for the user, so the write fails at the
    // start.
    r.log->answer(r.home.path().getChildFile("missing").getChildFile("preset"));
    EXPECT_EQ(r.lastMessage(), "Can't write the file");

    const auto good = r.inFolder("good.tavropreset");
    // Existing content at the target, to show that a write which fails midway leaves the earlier
    // file whole.
    ASSERT_TRUE(good.replaceWithText("the old preset"));

    // The file size limit cuts the write short.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. Ignoring it
    // makes the write return an error instead, which is what the exchange has to report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Lowers the soft limit alone. The hard limit stays as it was, so an unprivileged process can
    // raise the soft one again afterwards.
    small.rlim_cur = 512;
    // The dialog is opened before the limit applies; the limit then surrounds just the answer,
    // during which the file is written.
    r.run(args({"presetSave"}));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    r.log->answer(good);
    // Limit and signal handler are restored before any further check. They apply to the whole
    // process, and an assertion that returned early in between would leave them in force for later
    // tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(r.lastMessage(), "Can't write the file");
    EXPECT_EQ(good.loadFileAsString(), "the old preset");
    EXPECT_EQ(filesIn(good.getParentDirectory()), juce::StringArray({"good.tavropreset"})) << "no temporary file left";

    // Empty data is refused before a dialog opens, so the user isn't asked for a name for nothing.
    r.exchange->save("Empty", "empty.txt", "*.txt", {}, [&r](juce::var result) { r.answers.push_back(result); });
    EXPECT_EQ(r.lastMessage(), "Nothing to save");
    EXPECT_FALSE(r.log->isOpen());
}

TEST(FileExchange, OpenRefusesLargeAndUnreadableFiles)
{
    ExchangeRig r;
    const auto large = r.inFolder("large.tavropreset");
    const auto preset = writePresetDocument(r.processor());
    // A real preset followed by 5 MiB of spaces, above the 4 MiB limit. The content begins as a
    // proper preset, so the expected message points to the size and not to the text.
    juce::String padded = preset + juce::String::repeatedString(" ", 5 * 1024 * 1024);
    ASSERT_TRUE(large.replaceWithText(padded));
    const auto before = fingerprint(r.processor());

    // Three ways to be unreadable, all with the same message: a file over the limit, a file that
    // doesn't exist, and a folder.
    for (const auto& chosen : {large, r.inFolder("missing.tavropreset"), r.home.path()})
    {
        r.run(args({"presetLoad"}));
        r.log->answer(chosen);
        EXPECT_EQ(r.lastMessage(), "Can't read the file") << chosen.getFullPathName();
    }
    EXPECT_EQ(fingerprint(r.processor()), before);

    // Exactly 4 MiB is read and handed to the preset reader.
    const auto limit = r.inFolder("limit.tavropreset");
    // The limit is inclusive. The different message below shows that the file got past the size
    // check and was refused for its content, since blanks alone are no preset.
    ASSERT_TRUE(limit.replaceWithText(juce::String::repeatedString(" ", FileExchange::maximumFileBytes)));
    r.run(args({"presetLoad"}));
    r.log->answer(limit);
    EXPECT_EQ(r.lastMessage(), "Not a Tavro preset");
}

TEST(FileExchange, PresetRoundTripRestoresSoundAndPattern)
{
    ExchangeRig r;
    auto& processor = r.processor();
    setPlain(processor, "bd_c_tune", 99);
    setPlain(processor, "sd_c_snappy", 3);
    setPlain(processor, "mute_hc", 1);
    // Bit n of a step mask is step n: 0x1111 sets steps 0, 4, 8 and 12, and 0x8 sets step 3. The
    // velocity at [0][4] and the pitch at [2][3] therefore belong to steps that are on.
    processor.editPattern([](Pattern& pattern) {
        pattern.steps[0] = 0x1111;
        pattern.accents[0] = 0x0101;
        pattern.vel[0][4] = 57;
        pattern.pitch[2][3] = -7;
        pattern.steps[2] = 0x8;
        pattern.length[5] = 48;
        pattern.rate[5] = 1;
        pattern.fill[3] = 0x00FF;
    });
    processor.editSettings([](SequencerSettings& settings) {
        settings.bpm = 97.5;
        settings.swing = 0.62;
        settings.accentAmount = 0.8;
    });
    // Taken before saving, as the reference for what loading has to bring back.
    const auto saved = fingerprint(processor);

    r.run(args({"presetSave"}));
    r.log->answer(r.inFolder("round"));
    ASSERT_EQ(r.lastMessage(), "Saved");

    // Moves the processor away from the saved state, including master_comp, which this test hadn't
    // set before saving. Loading must then restore it as well, and not just the values edited
    // above.
    setPlain(processor, "bd_c_tune", 10);
    setPlain(processor, "mute_hc", 0);
    setPlain(processor, "master_comp", 100);
    processor.editPattern([](Pattern& pattern) { pattern = Pattern{}; });
    processor.editSettings([](SequencerSettings& settings) {
        // Resets the musical settings but carries over the counters and the play request. The
        // comparison at the end covers them too, and the select counter is expected to be exactly
        // one above its saved value.
        const SequencerSettings transport = settings;
        settings = SequencerSettings{};
        settings.startCounter = transport.startCounter;
        settings.fillRequestCounter = transport.fillRequestCounter;
        settings.selectCounter = transport.selectCounter;
        settings.playRequest = transport.playRequest;
        settings.bpm = 150;
    });
    // Guards against an empty success: if the edits had changed no parameter, the comparison after
    // loading would prove nothing.
    ASSERT_NE(fingerprint(processor).parameters, saved.parameters);

    r.run(args({"presetLoad"}));
    r.log->answer(r.inFolder("round.tavropreset"));
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(juce::JSON::toString(r.answers.back(), true), "{\"msg\": \"Loaded\", \"reload\": true}");
    const auto loaded = fingerprint(processor);
    EXPECT_EQ(loaded.parameters, saved.parameters) << "sound, mutes and fill settings";
    // The settings' mute mask only carries mutes into and out of states; the
    // mute parameters compared above are the mutes. Loading counts as a new
    // choice of the current slot, taken at once.
    auto loadedSequencer = loaded.sequencer;
    loadedSequencer.settings.mutes = saved.sequencer.settings.mutes;
    loadedSequencer.settings.fillEvery = saved.sequencer.settings.fillEvery;
    // The two expected differences are checked first and then levelled out, so the final
    // comparison can cover the whole remaining sequencer state at once.
    EXPECT_EQ(loadedSequencer.settings.selectCounter, saved.sequencer.settings.selectCounter + 1);
    EXPECT_TRUE(loadedSequencer.settings.selectAtOnce);
    loadedSequencer.settings.selectCounter = saved.sequencer.settings.selectCounter;
    loadedSequencer.settings.selectAtOnce = saved.sequencer.settings.selectAtOnce;
    EXPECT_EQ(loadedSequencer, saved.sequencer);
}

TEST(FileExchange, RefusedPresetsChangeNothing)
{
    ExchangeRig r;
    const auto before = fingerprint(r.processor());
    // The cases separate the messages: a wrong kind or text that isn't such a document is "Not a
    // Tavro preset", format 2 is "Made by a newer Tavro", and a correct wrapper with its state
    // missing or marked version 99 is "Damaged preset".
    const std::pair<const char*, const char*> cases[] = {
        {"<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"sound\" voice=\"bd\"/>", "Not a Tavro preset"},
        {"<MarrowWorks format=\"2\" product=\"Tavro\" kind=\"preset\"><OrvikState/></MarrowWorks>",
         "Made by a newer Tavro"},
        {"<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"preset\"/>", "Damaged preset"},
        {"<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"preset\"><OrvikState version=\"99\"/></MarrowWorks>",
         "Damaged preset"},
        {"MThd", "Not a Tavro preset"},
    };
    for (const auto& [text, message] : cases)
    {
        const auto file = r.inFolder("refused.tavropreset");
        ASSERT_TRUE(file.replaceWithText(text));
        r.run(args({"presetLoad"}));
        r.log->answer(file);
        EXPECT_EQ(juce::JSON::toString(r.answers.back(), true), "{\"msg\": \"" + juce::String(message) + "\"}") << text;
    }
    // One comparison after the loop is enough, because a change made by any of the refused files
    // would still show here.
    EXPECT_EQ(fingerprint(r.processor()), before);
}

TEST(FileExchange, SoundsLoadIntoTheirOwnInstrument)
{
    ExchangeRig r;
    auto& processor = r.processor();
    setPlain(processor, "bd_c_tune", 101);
    setPlain(processor, "bd_c_level", 77);
    r.run(args({"soundSave", 0}));
    r.log->answer(r.inFolder("kick"));
    ASSERT_EQ(r.lastMessage(), "Saved");

    setPlain(processor, "bd_c_tune", 3);
    setPlain(processor, "bd_c_level", 4);
    // Changed after the save and on another instrument, so it shows whether loading the bass drum
    // sound reaches beyond its own parameters.
    setPlain(processor, "sd_c_tune", 5);
    r.run(args({"soundLoad"}));
    r.log->answer(r.inFolder("kick.tavrosound"));
    // soundLoad was given no index; the instrument comes from the file. The answer names it by the
    // same index that soundSave took, 0.
    EXPECT_EQ(juce::JSON::toString(r.answers.back(), true), "{\"msg\": \"Loaded\", \"voice\": 0}");
    EXPECT_EQ(plainValue(processor, "bd_c_tune"), 101.0f);
    EXPECT_EQ(plainValue(processor, "bd_c_level"), 77.0f);
    EXPECT_EQ(plainValue(processor, "sd_c_tune"), 5.0f) << "other instruments are untouched";
}

TEST(FileExchange, DamagedOrForeignSoundsChangeNothing)
{
    ExchangeRig r;
    // Builds a sound document whose wrapper is well formed, so that each case differs just in its
    // voice and its parameters.
    const auto sound = [](const juce::String& voice, const juce::String& params) {
        return "<MarrowWorks format=\"1\" product=\"Tavro\" kind=\"sound\" version=\"1.4.7\" voice=\"" + voice
               + "\" name=\"x\">" + params + "</MarrowWorks>";
    };
    // In the first case the level of 20 is acceptable but the tune of 128 is not, and the whole
    // file is refused, so values must be checked before any is applied. The others have another
    // instrument's parameters, an unknown voice, a voice in the wrong case, and no parameters at
    // all.
    const std::pair<juce::String, const char*> cases[] = {
        {sound("bd", "<PARAM id=\"bd_c_level\" value=\"20\"/><PARAM id=\"bd_c_tune\" value=\"128\"/>"),
         "Damaged sound"},
        {sound("bd", "<PARAM id=\"sd_c_tune\" value=\"20\"/><PARAM id=\"sd_c_level\" value=\"30\"/>"),
         "Not a Tavro sound"},
        {sound("xx", "<PARAM id=\"bd_c_tune\" value=\"20\"/>"), "Not a Tavro sound"},
        {sound("BD", "<PARAM id=\"bd_c_tune\" value=\"20\"/>"), "Not a Tavro sound"},
        {sound("bd", ""), "Not a Tavro sound"},
    };
    const auto before = fingerprint(r.processor());
    for (const auto& [text, message] : cases)
    {
        const auto file = r.inFolder("refused.tavrosound");
        ASSERT_TRUE(file.replaceWithText(text));
        r.run(args({"soundLoad"}));
        r.log->answer(file);
        EXPECT_EQ(juce::JSON::toString(r.answers.back(), true), "{\"msg\": \"" + juce::String(message) + "\"}") << text;
    }
    EXPECT_EQ(fingerprint(r.processor()), before);
}

TEST(FileExchange, MidiExportAndImport)
{
    ExchangeRig r;
    auto& processor = r.processor();
    // Selects the General MIDI note map for the export, matching the true passed to
    // noteForInstrument in the expected bytes.
    setPlain(processor, "note_map", 1);
    processor.editPattern([](Pattern& pattern) {
        pattern.steps[0] = 0x1111;
        pattern.steps[9] = 0x8080; // ride
    });
    // Rounds to 100 in the proposed file name, while the file itself must carry the finer tempo,
    // as the import below checks.
    processor.editSettings([](SequencerSettings& settings) { settings.bpm = 99.96; });

    r.run(args({"midiExport"}));
    EXPECT_EQ(r.log->last().initial.getFileName(), "Tavro pattern 100 BPM.mid");
    r.log->answer(r.inFolder("beat"));
    ASSERT_EQ(r.lastMessage(), "Saved");
    const auto written = r.inFolder("beat.mid");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(written.loadFileAsData(bytes));
    const auto expected =
        writePatternMidi(processor.patternForExport(), [](int index) { return noteForInstrument(index, true); });
    EXPECT_EQ(bytes, expected);

    // Switches the note map back before importing, so the importer has to pick General MIDI from
    // the notes in the file and can't lean on the setting.
    setPlain(processor, "note_map", 0);
    r.run(args({"midiImport"}));
    r.log->answer(written);
    const auto answer = r.answers.back();
    EXPECT_EQ(answer["msg"].toString(), "Imported");
    // Lanes are text with step 0 first: 0x1111 reads as 1000100010001000, and 0x8080, with bits 7
    // and 15 set, as 0000000100000001. The ride sits in row 9 of the pattern but comes back as
    // lane 10.
    EXPECT_EQ(answer["seq"]["lanes"][0].toString().substring(0, 16), "1000100010001000");
    EXPECT_EQ(answer["seq"]["lanes"][10].toString().substring(0, 16), "0000000100000001")
        << "the ride (instrument 10) is only known to General MIDI, which is chosen";
    // MIDI stores tempo as whole microseconds per quarter note: 60,000,000 / 99.96 is about
    // 600240.1, stored as 600240, which reads back as roughly 99.96002. Hence the tolerance.
    EXPECT_NEAR(static_cast<double>(answer["seq"]["bpm"]), 99.96, 0.001);
    EXPECT_EQ(processor.settingsCopy().bpm, 99.96) << "the import changes nothing itself";
}

TEST(FileExchange, AnswersArriveOnlyWhileTheExchangeExists)
{
    ExchangeRig r;
    r.run(args({"presetSave"}));
    ASSERT_TRUE(r.log->isOpen());
    // Destroys the exchange while its dialog is still open, which must close the dialog too.
    r.exchange.reset();
    EXPECT_TRUE(r.log->closed);
    // A late choice has no exchange left to act on it, so it must neither call the answer callback
    // nor write a file.
    r.log->answer(r.inFolder("late"));
    EXPECT_TRUE(r.answers.empty());
    EXPECT_FALSE(r.inFolder("late.tavropreset").exists());
}

// A tempo and the text expected for it in proposed file names.
struct TempoTextCase
{
    double tempo;
    const char* text;
};

TEST(FileExchange, TempoText)
{
    // Tempos are rounded to one decimal and a zero decimal is dropped: 120.04 becomes 120.0 and so
    // "120", 99.96 rounds up to "100", and 99.94 stays below at "99.9".
    const TempoTextCase cases[] = {{120.0, "120"},  {97.5, "97.5"},  {120.04, "120"}, {99.96, "100"},
                                   {99.94, "99.9"}, {97.44, "97.4"}, {30.0, "30"},    {300.0, "300"}};
    for (const auto& c : cases)
        EXPECT_EQ(tempoText(c.tempo), c.text) << c.tempo;
}
