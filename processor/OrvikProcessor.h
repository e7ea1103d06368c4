#pragma once

#include "engine/BlockRenderer.h"
#include "engine/OutputLimiter.h"
#include "engine/SoundEngine.h"
#include "processor/DeviceMidi.h"
#include "processor/DeviceOutputs.h"
#include "processor/DeviceTransport.h"
#include "processor/DragFolder.h"
#include "processor/EditorFactory.h"
#include "processor/ExternalSync.h"
#include "processor/KitModel.h"
#include "processor/MidiNoteOutput.h"
#include "processor/ParameterForwarding.h"
#include "processor/ProcessorAccess.h"
#include "processor/SampleBank.h"
#include "processor/SampleSet.h"
#include "processor/SetupFlags.h"
#include "processor/UserKits.h"
#include "sequencer/PatternStore.h"
#include "sequencer/SampleHandOver.h"
#include "sequencer/Sequencer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace marrow
{
struct ReadState;
struct StateContents;

// Tavro's audio processor. It owns the parameter tree, the sound engine, the
// pattern and its sequencer, and the values it publishes for the page. Its
// audio callback forwards parameter changes to the engine, plays auditions,
// MIDI notes and sequencer steps, and renders every block sample-accurately,
// split at MIDI events and steps.
//
// MIDI arrives in the host's MIDI buffer and, with an audio device that
// carries MIDI in its own cycle (Tavro's JACK device), through a
// DeviceMidiLink; both reach the engine at their frames. With MIDI output on,
// every sequencer step leaves at the frame where its sound starts, its
// note-off a sixteenth later: in the program through the link's output, in a
// plug-in through the host's MIDI buffer.
//
// A plug-in instance also has eleven stereo output buses beside the main one,
// one per instrument (disabled until the host enables them). With separate
// outputs switched on, each instrument whose bus the host enabled and
// connected plays there instead of in the main mix; every other instrument
// stays in the main mix, so the switch never silences an instrument. In the
// program the same pairs are ports of its JACK client (DeviceOutputs.h),
// there only while the switch is on, and an instrument leaves the main mix
// only while its pair is connected.
//
// Threads: processBlock, prepareToPlay and reset run on the audio thread
// (never at the same time); everything else belongs to the message side. The
// audio thread never takes the pattern lock and never allocates: the pattern
// reaches it through the lock-free mirror, everything else through atomics.
class OrvikProcessor : public juce::AudioProcessor, public ProcessorAccess
{
public:
    enum class Instance
    {
        standalone, // the standalone host's one processor
        plugin,     // a plug-in format's processor: the host owns state, buses and MIDI
        privateCopy // offline copies and other private instances
    };

    // `samples` must hold the three decoded recordings; the user's own
    // samples come later, through userSamples().
    explicit OrvikProcessor(SharedSampleSet samples, Instance instance = Instance::privateCopy);
    ~OrvikProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "Tavro"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;

    bool canAddBus(bool isInput) const override;
    bool canRemoveBus(bool isInput) const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override { return 20.0; }
    bool acceptsMidi() const override { return true; }
    // In the program, MIDI output leaves through the audio device's own port
    // (DeviceMidiLink), never through the host's MIDI buffer; a plug-in hands
    // its notes to the host.
    bool producesMidi() const override { return instanceKind == Instance::plugin; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;

    // Whether the last block given to setStateInformation was refused (made
    // by a newer version, damaged), leaving the processor as it was. The
    // program keeps such a state aside instead of saving over it unseen.
    bool lastStateWasRefused() const noexcept { return stateRefused.load(); }

    // ProcessorAccess
    juce::AudioProcessor& audioProcessor() override { return *this; }
    std::unique_ptr<juce::XmlElement> presetState() override;
    bool applyPresetState(const juce::XmlElement& state) override;
    int instrumentCount() const override;
    juce::String instrumentId(int index) const override;
    juce::String instrumentName(int index) const override;
    juce::StringArray instrumentParameterIds(int index) const override;
    PatternExport patternForExport() const override;
    SongExport songForExport() const override;
    int currentSlot() const override;
    std::optional<double> hostTempo() const override;
    bool usesGeneralMidiMap() const override;
    int noteForInstrument(int index, bool generalMidi) const override;
    int instrumentForNote(int note, bool generalMidi) const override;
    std::unique_ptr<juce::AudioProcessor> createOfflineCopy(double tempo, OfflinePlay play) override;
    using ProcessorAccess::createOfflineCopy;
    void stopSequencerOf(juce::AudioProcessor& processor) override;
    bool captureStemsOf(juce::AudioProcessor& processor, const StemFrames* stems) override;
    juce::String sampleProblems() const override { return ownSounds.problems(); }

    // Offline renders only, on the thread that calls processBlock: while set,
    // each stereo processBlock also writes its stems, one block's frames from
    // each pointer on (the caller moves them on between blocks).
    // The stems go through the output limiter beside the output (delayed and
    // turned down as it is), so that they add up to what it plays.
    void captureStems(const StemFrames* stems)
    {
        if (stems != nullptr && stemFollowers == nullptr)
            stemFollowers = std::make_unique<LimiterFollower[]>(2 * stemCount);
        stemOutputs = stems;
    }

    // Writes the pattern (its whole cycle, or its longest lane loop when the
    // cycle is longer than an export holds) under the current note map to
    // "Tavro pattern.mid", or one pass through the song to "Tavro song.mid",
    // in this processor's private drag folder (removed with the processor)
    // and returns that file, or File() when it cannot be written (or the
    // song's chain is empty or too long for a file).
    enum class DragWhat
    {
        pattern,
        song
    };
    juce::File writeDragMidi(DragWhat what = DragWhat::pattern);

    // Sequencer operations (message side; each takes the pattern lock, then
    // normalises and publishes what it changed: PatternStore.h). `editPattern`
    // runs change(Pattern&) on the current slot's pattern, `editSettings`
    // change(SequencerSettings&) on the settings, `editSong` change(Song&) on
    // the song; `sequencerStore` gives the bank operations.
    template <typename Change>
    void editPattern(Change&& change)
    {
        patterns.edit(std::forward<Change>(change));
    }
    template <typename Change>
    void editSettings(Change&& change)
    {
        patterns.editSettings(std::forward<Change>(change));
    }
    template <typename Change>
    void editSong(Change&& change)
    {
        patterns.editSong(std::forward<Change>(change));
    }
    void replaceSequencer(const SequencerContent& content) { patterns.replace(content); }
    // Play and stop: the sequencer's own transport (play starts again when
    // a song that does not loop has played to its end), or JACK's when JACK
    // transport is the source (stop while it stands rewinds it).
    void play();
    void stop();
    // The sync source and MIDI clock output (setup; each publishes the
    // settings).
    void setSyncSource(SyncSource source);
    void setClockOutput(bool on);
    // The sync sources this processor can follow, in the page's order: its
    // own clock always, the host in a plug-in, JACK transport in the
    // program, MIDI clock in both. A private copy follows nothing but itself.
    std::vector<SyncSource> syncChoices() const;
    // The source the sequencer follows now (message side).
    SyncSource activeSyncSource() const { return sourceFor(patterns.settingsCopy().sync); }
    // What the page shows about the source in use (written by the audio thread).
    const ExternalSync::Status& syncStatus() const noexcept { return externalSync.status(); }
    void requestFill() { patterns.requestFill(); }
    Pattern patternCopy() const { return patterns.copy(); }
    SequencerSettings settingsCopy() const { return patterns.settingsCopy(); }
    Song songCopy() const { return patterns.songCopy(); }
    SequencerContent sequencerCopy() const { return patterns.contentCopy(); }
    PatternStore& sequencerStore() noexcept { return patterns; }
    // Takes over a slot that MIDI chose on the audio thread as the current
    // (edited) slot; the page's tick, the snapshot and the state call it
    // before they read the current slot. Message side.
    void takeAudioChoice()
    {
        const auto selection = sequencer.status().selection.load(std::memory_order_relaxed);
        patterns.adoptAudioSelection(selectedSlot(selection), selectionSeen(selection));
    }
    const PatternStore& sequencerStore() const noexcept { return patterns; }
    // The sequencer's own tempo, read under the pattern lock without copying the rest.
    double sequencerTempo() const
    {
        return patterns.read([](const SequencerContent& content) { return content.settings.bpm; });
    }

    // The mute parameters as an engine-slot mask, and setting them from one
    // (each changed parameter within its own change gesture).
    int currentMutes() const;
    void setMutes(int slotMask);

    // Sets `fill_every` for 2, 4, 8 or 16 bars (anything else is off).
    void setFillEvery(int bars, bool withGesture);

    // Auditions: the page asks for one-shot hits of engine slots; the audio
    // thread plays them at the start of its next block.
    void requestAudition(int slotMask) noexcept;

    // Taken by the status push: the slots hit and the output peak since the
    // last take. Looking takes nothing.
    int takeHitMask() noexcept;
    float takePeak() noexcept;
    float pendingPeak() const noexcept { return peak.load(std::memory_order_relaxed); }

    // Published by the audio thread.
    const SequencerStatus& sequencerStatus() const noexcept { return sequencer.status(); }
    bool isPlaying() const noexcept { return playing.load(std::memory_order_relaxed); }
    bool hostPositionAvailable() const noexcept { return hostPosition.load(std::memory_order_relaxed); }
    double publishedHostTempo() const noexcept { return hostTempoValue.load(std::memory_order_relaxed); }
    double currentTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }

    // Turns one of the setup's switches on or off (the page's "outs:",
    // "midiout:" and "melodic:" actions). Returns true when the switch
    // changed, and then tells the host that the non-parameter state changed.
    // A switch whose capability is missing stays as it is.
    enum class SetupSwitch
    {
        separateOutputs,
        midiOutput,
        melodicToms
    };
    bool setSwitch(SetupSwitch which, bool on);
    bool setMidiOutput(bool on) { return setSwitch(SetupSwitch::midiOutput, on); }

    // The output limiter (OutputLimiter.h): sound, kept with the state and
    // carried by presets. On in a new processor; a state saved before the
    // limiter existed switches it off, so it plays as it did. Switching
    // changes the reported latency by the limiter's look-ahead and tells the
    // host that the non-parameter state changed; returns true when it
    // changed. Message side.
    bool setLimiter(bool on);
    bool limiterOn() const noexcept { return limiterSwitch.load(std::memory_order_relaxed); }

    // Which output buses (bit n for bus n) the host has connected to buffers
    // of their own, for formats where a host cannot disable a bus: LV2 has
    // every port always there, connected or not, so its wrapper says before
    // each block. An instrument leaves the main mix only for an enabled bus
    // that is also connected. Every bus counts as connected until told.
    void setConnectedOutputBuses(std::uint64_t busMask) noexcept
    {
        connectedBuses.store(busMask, std::memory_order_relaxed);
    }

    SetupFlags& setup() noexcept { return flags; }
    const SetupFlags& setup() const noexcept { return flags; }
    juce::AudioProcessorValueTreeState& parameters() noexcept { return tree; }
    const SharedSampleSet& sampleSet() const noexcept { return samples; }
    // The user's samples on the instruments (message side; SampleBank.h).
    SampleBank& userSamples() noexcept { return ownSounds; }
    const SampleBank& userSamples() const noexcept { return ownSounds; }
    bool isStandaloneInstance() const noexcept { return instanceKind == Instance::standalone; }
    bool isPluginInstance() const noexcept { return instanceKind == Instance::plugin; }

    // The most MIDI bytes a block writes into the host's buffer (as the
    // buffer stores them: 6 bytes of header per message). JUCE's plug-in
    // wrappers reserve at least this much, so writing never allocates; what
    // does not fit waits for the next block.
    static constexpr int hostMidiBytesPerBlock = 2048;

    // The engine record, for inspection only: it belongs to the audio thread.
    const SoundEngine& soundEngine() const noexcept { return *engine; }

    // Kits (KitModel.h), message side. The current kit's identity is kept
    // under the kit lock, which is never held during file access or
    // parameter changes.
    KitValues currentKitValues() const { return marrow::currentKitValues(*this); }
    KitValues kitValuesFrom(const KitValues& partial) const { return marrow::kitValuesFrom(*this, partial); }
    KitValues factoryKitValues(int index) const { return marrow::factoryKitValues(*this, index); }
    void applyKit(const KitValues& partial) { marrow::applyKit(*this, partial); }
    // Makes a kit current; `reference` holds its complete values when known,
    // `samples` the user's samples it has (none for a factory kit).
    void setKitState(KitSource source, const juce::String& name, std::optional<KitValues> reference,
                     const KitSamples& samples);
    // The user's samples of the current sound, as a kit keeps them.
    KitSamples currentKitSamples() const { return ownSounds.references(); }
    // Gives every instrument the sample of `samples` (its own sound where
    // that has none); the message names the samples that cannot play.
    juce::String applyKitSamples(const KitSamples& samples) { return ownSounds.restoreAll(samples); }
    // The current kit, matched against the factory table and the kit folder
    // first if a loaded state left it unresolved.
    KitState kitState();
    void resolveKit();
    // The folder of the user's kits; File() without them.
    juce::File kitFolder();

    // The page's own view text (at most maximumViewTextLength characters),
    // kept with the saved state; nothing until the page stores one.
    void setView(std::optional<juce::String> text);
    std::optional<juce::String> view() const;

    // What the application gives the processor, on the message side, before
    // audio starts and before a host asks for an editor:
    // - the MIDI and the transport that travel with the audio device's
    //   cycle (DeviceMidi.h, DeviceTransport.h; the processor keeps the
    //   links alive);
    // - the user's kits, from the library (library/KitFolder.h); without
    //   them only the factory kits are known;
    // - the factory of its editor, which holds what the editor needs of the
    //   program around it (EditorFactory.h).
    void useDeviceMidi(std::shared_ptr<DeviceMidiLink> link);
    void useDeviceTransport(std::shared_ptr<DeviceTransportLink> link);
    // Separate outputs through the audio device's own ports (the program's
    // JACK client); set once, before audio starts.
    void useDeviceOutputs(std::shared_ptr<DeviceOutputLink> link);
    void useUserKits(std::shared_ptr<UserKits> kits);
    std::shared_ptr<UserKits> userKits() const;
    void useEditorFactory(EditorFactory factory);

    // Velocity and gain of an audition.
    static constexpr int auditionVelocity = 110;

protected:
    bool canApplyBusCountChange(bool isInput, bool isAddingBuses, BusProperties& properties) override;

private:
    static BusesProperties busesFor(Instance instance);
    void runResetSequence() noexcept;
    void installSamples() noexcept;
    int muteParameterMask() const noexcept;
    StateContents stateContents(bool withKit);
    StoredKitIdentity kitIdentityForState();
    void applyLoadedState(const ReadState& state, bool readSampleFiles = true);
    TransportInput blockTransport(int frames) noexcept;
    TransportInput hostTransport() noexcept;
    void renderTo(int position, float* left, float* right) noexcept;
    void handleBlockMidi(juce::MidiBuffer& midi, const DeviceMidiLink::Block& device, int frames, float* left,
                         float* right) noexcept;
    void playAuditions() noexcept;
    void handleMidi(const std::uint8_t* data, int size) noexcept;
    void trigger(int slot, int velocity, int semitones) noexcept;
    void raisePeak(const juce::AudioBuffer<float>& buffer, bool stereo) noexcept;
    void routeSeparateOutputs(juce::AudioBuffer<float>& buffer) noexcept;
    void finishSeparateOutputs(juce::AudioBuffer<float>& buffer) noexcept;
    void routeStems(bool stereo) noexcept;
    void flushHostMidi(juce::MidiBuffer& midi, int frames) noexcept;
    void limitOutput(int start, float* left, float* right, int frames) noexcept;
    void reportLatency();
    void flushDeviceMidi(const DeviceMidiLink::Block& device, int frames) noexcept;
    void finishClockSegment(int end) noexcept;
    void takeClockMessage(const std::uint8_t* data, int size) noexcept;
    SyncSource sourceFor(SyncSource chosen) const noexcept;
    bool followsJackTransport() const noexcept;

    const Instance instanceKind;
    juce::AudioProcessorValueTreeState tree;
    SetupFlags flags;

    // Pattern: edit copy and mirror (message side), audio copy and clocks.
    PatternStore patterns;
    Sequencer sequencer;

    // The engine record and the block renderer, allocated once.
    SharedSampleSet samples;
    std::unique_ptr<SoundEngine> engine;
    // The user's samples: the hand-over to the audio thread, and what the
    // message side knows of them (declared after, destroyed first).
    SampleHandOver sampleHandOver;
    SampleBank ownSounds{sampleHandOver};
    std::unique_ptr<BlockRenderer> renderer;
    std::unique_ptr<ParameterForwarding> forwarding;
    std::unique_ptr<OutputLimiter> limiter;
    std::unique_ptr<const LockableParameters> lockable; // what a step's sound locks set, per slot
    bool rendersLoop = false;                           // an offline copy rendering a loop (BlockInputs::loopRender)
    const EngineParameter delayTempo = SoundEngine::findParameter("dly_bpm"); // the delay's tempo, in BPM

    // Parameters the processor reads itself (plain values).
    const std::atomic<float>* noteMap = nullptr;
    const std::atomic<float>* fill = nullptr;
    const std::atomic<float>* fillEvery = nullptr;
    std::array<const std::atomic<float>*, laneCount> muteValues{}; // catalogue order
    std::array<juce::RangedAudioParameter*, laneCount> muteParameters{};
    juce::RangedAudioParameter* fillEveryParameter = nullptr;

    // Shared with the message side.
    std::atomic<int> auditionMask{0};
    std::atomic<int> hitMask{0};
    std::atomic<float> peak{0.0f};
    std::atomic<bool> playing{false};
    std::atomic<bool> stateRefused{false};
    std::atomic<bool> hostPosition{false};
    std::atomic<double> hostTempoValue{0.0};
    std::atomic<double> tempo{120.0};
    std::atomic<std::uint64_t> connectedBuses{~std::uint64_t{0}};
    std::atomic<bool> limiterSwitch{true};
    // The delay of the rate conversion and the limiter's look-ahead, in
    // device frames, as the last prepareToPlay found them.
    std::atomic<int> conversionLatency{0};
    std::atomic<int> limiterLatency{0};

    // MIDI through the audio device: the link (kept alive here, read by the
    // audio thread through the atomic pointer).
    std::shared_ptr<DeviceMidiLink> deviceMidiOwner;
    std::atomic<DeviceMidiLink*> deviceMidi{nullptr};
    std::shared_ptr<DeviceTransportLink> deviceTransportOwner;
    std::atomic<DeviceTransportLink*> deviceTransport{nullptr};
    std::shared_ptr<DeviceOutputLink> deviceOutputsOwner;
    std::atomic<DeviceOutputLink*> deviceOutputs{nullptr};

    // Current kit (guarded by kitLock) and the user kits (by folderLock).
    juce::CriticalSection kitLock;
    KitTracking kit;
    mutable juce::CriticalSection folderLock;
    std::shared_ptr<UserKits> userKitSource;

    // The page's view text (by viewLock).
    mutable juce::CriticalSection viewLock;
    std::optional<juce::String> viewText;

    // What makes the editor (message side).
    EditorFactory editorFactory;

    // Where dragged MIDI files are written (message side).
    DragFolder dragFolder;

    // Audio thread.
    const StemFrames* stemOutputs = nullptr;
    std::unique_ptr<LimiterFollower[]> stemFollowers; // left, right of each stem
    double deviceRate = 44100.0;
    bool prepared = false;
    int blockPosition = 0; // frames of the current block rendered so far
    bool melodicToms = false;
    int muteMask = 0; // effective mute mask of this block, engine slots
    int blockHits = 0;
    // MIDI output: the notes on their way out, on a running frame count.
    MidiNoteOutput noteOutput;
    std::int64_t blockStart = 0; // running frame of the current block's first frame
    bool sendingNotes = false;   // this block: MIDI output on and somewhere to send it
    bool limiterBlock = true;    // this block: the limiter's switch
    // Where each slot's separate output starts in this block (nullptr: none).
    float* separateStarts[OutputLimiter::slotCount]{};
    // This block's pairs of the device's own separate outputs (empty: none).
    DeviceOutputLink::Pairs devicePairs{};
    bool generalMidiBlock = false;
    std::int64_t sixteenthFrames = 1;
    // Outside transports and clock output: this block's inputs (the
    // transport may change inside a block), where the clock output's part
    // of the block began, and whether clock leaves in this block.
    ExternalSync externalSync;
    BlockInputs blockInputs;
    SyncSource syncSource = SyncSource::internal;
    int clockSegmentStart = 0;
    bool sendingClock = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvikProcessor)
};
} // namespace marrow
