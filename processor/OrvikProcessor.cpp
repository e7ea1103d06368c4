#include "processor/OrvikProcessor.h"

#include "catalogue/InstrumentTable.h"
#include "catalogue/LockableParameterTable.h"
#include "catalogue/ParameterCatalogue.h"
#include "processor/FactoryKits.h"
#include "processor/MidiInput.h"
#include "processor/MuteParameters.h"
#include "processor/ParameterLayout.h"
#include "processor/PatternMidi.h"
#include "processor/StateReader.h"
#include "processor/StateWriter.h"
#include "processor/StepNotes.h"
#include "sequencer/EngineTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace marrow
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int maximumOutputBuses = 1 + marrow::instrumentCount;

juce::String toJuceString(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// A sixteenth note in device frames, at least one.
std::int64_t sixteenthAt(double rate, double bpm)
{
    // A quarter of a beat: at 48000 Hz and 120 bpm this is 48000 * 60 / 120 / 4 = 6000 frames. A
    // tempo of zero or less counts as 120, which keeps the division finite.
    const double frames = rate * 60.0 / (bpm > 0.0 ? bpm : 120.0) / 4.0;
    return std::max<std::int64_t>(1, std::llround(frames));
}

// Drives the engine like EngineTarget and hands every step to the MIDI
// output: its note-on at the frame where its sound starts (the rate
// conversion may show it a frame or two after the step), its note-off a
// sixteenth later. Frames are on the processor's running frame count.
struct StepNoteTarget
{
    EngineTarget engine;
    MidiNoteOutput& notes;
    std::int64_t frame; // running frame of the next rendered frame
    std::int64_t length;
    bool generalMidi;
    int outputDelay; // the limiter's look-ahead while it is on

    void trigger(int slot, int velocity, float gain) noexcept { engine.trigger(slot, velocity, gain); }
    void trigger(int slot, int velocity, float gain, const StepLocks& locks) noexcept
    {
        engine.trigger(slot, velocity, gain, locks);
    }
    void retuneTom(int slot, int semitones) noexcept { engine.retuneTom(slot, semitones); }
    void stepPlayed(int slot, int velocity, int semitones) noexcept
    {
        notes.schedule(frame + framesBeforeOnset(engine.renderer) + outputDelay, length,
                       stepNote(slot, velocity, semitones, generalMidi));
    }
    void render(float* left, float* right, int frames) noexcept
    {
        engine.render(left, right, frames);
        frame += frames;
    }
};

static_assert(SequencerTarget<StepNoteTarget> && StepListener<StepNoteTarget> && LockingTarget<StepNoteTarget>);

} // namespace

// The output buses: the main stereo bus, and for a plug-in one stereo bus per
// instrument in catalogue order, named like the instrument ("BD") and left
// disabled until the host enables it.
juce::AudioProcessor::BusesProperties OrvikProcessor::busesFor(Instance instance)
{
    // Evaluated for the base class constructor, before any member exists, so it may use nothing
    // but its argument.
    auto buses = BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
    if (instance == Instance::plugin)
        for (int index = 0; index < marrow::instrumentCount; ++index)
            buses =
                buses.withOutput(toJuceString(instrumentInfo(index)->busName), juce::AudioChannelSet::stereo(), false);
    return buses;
}

OrvikProcessor::OrvikProcessor(SharedSampleSet sampleSet, Instance instance)
    : juce::AudioProcessor(busesFor(instance)),
      instanceKind(instance),
      tree(*this, nullptr, parameterTreeStateType,
           createParameterLayout(instance == Instance::plugin ? NoteMapStart::generalMidi
                                                              : NoteMapStart::catalogueDefault)),
      samples(std::move(sampleSet)),
      engine(std::make_unique<SoundEngine>()),
      renderer(std::make_unique<BlockRenderer>()),
      limiter(std::make_unique<OutputLimiter>())
{
    // A plug-in's separate outputs are its buses; the program's are pairs of
    // its JACK client's own ports (DeviceOutputs.h).
    flags.separateOutputsCapability = instance == Instance::plugin || instance == Instance::standalone;
    SoundEngine::init(*engine, SoundEngine::internalRate);
    resetBlockRenderer(*renderer, deviceRate);
    renderer->separateFlags = 0;
    prepareOutputLimiter(*limiter, deviceRate, limiterOn());
    // Until the first prepareToPlay the latency is the one at the engine's own
    // rate: a VST3 host reads it before it prepares the plug-in.
    limiterLatency.store(outputLimiterDelay(*limiter, true), relaxed);
    reportLatency();

    noteMap = tree.getRawParameterValue("note_map");
    fill = tree.getRawParameterValue("fill");
    fillEvery = tree.getRawParameterValue("fill_every");
    fillEveryParameter = tree.getParameter("fill_every");
    for (int index = 0; index < marrow::instrumentCount; ++index)
    {
        const juce::String id = "mute_" + toJuceString(marrow::instrumentId(index));
        const auto i = static_cast<std::size_t>(index);
        muteValues[i] = tree.getRawParameterValue(id);
        muteParameters[i] = tree.getParameter(id);
    }
    forwarding = std::make_unique<ParameterForwarding>(tree, *engine);
    lockable = std::make_unique<LockableParameters>(resolveLockableParameters(*engine));
    // Inside a host, the pattern plays in the host's tempo and bars from the
    // start; a session saved before there was a choice keeps Tavro's own
    // clock (it loads as internal).
    if (instance == Instance::plugin)
        patterns.editSettings([](SequencerSettings& settings) { settings.sync = SyncSource::host; });
    setKitState(KitSource::factory, toJuceString(factoryKitName(0)), currentKitValues(), {});
}

OrvikProcessor::~OrvikProcessor() = default;

// ---------------------------------------------------------------- lifecycle

void OrvikProcessor::prepareToPlay(double sampleRate, int)
{
    deviceRate = sampleRate > 0.0 ? sampleRate : static_cast<double>(SoundEngine::internalRate);
    prepareOutputLimiter(*limiter, deviceRate, limiterOn());
    externalSync.prepare(deviceRate);
    runResetSequence();
    prepared = true;
    // What the processor delays a hit by: the rate conversion shows an engine
    // frame a frame or so after the device frame it belongs to, so a step
    // played from the reset just made sounds this many frames late (none at
    // the engine's own rate). A note at any other frame waits for the next
    // engine frame as well, which lands it up to a frame either side of this.
    // The limiter, while on, adds its look-ahead.
    conversionLatency.store(framesBeforeOnset(*renderer), relaxed);
    limiterLatency.store(outputLimiterDelay(*limiter, true), relaxed);
    reportLatency();
}

void OrvikProcessor::reportLatency()
{
    setLatencySamples(conversionLatency.load(relaxed) + (limiterOn() ? limiterLatency.load(relaxed) : 0));
}

void OrvikProcessor::reset()
{
    runResetSequence();
}

// All sound off: the engine starts afresh in place with the samples and the
// current parameters, the rate conversion and the sequencer clocks restart,
// and auditions that have not played yet are dropped.
void OrvikProcessor::runResetSequence() noexcept
{
    SoundEngine::init(*engine, SoundEngine::internalRate);
    installSamples();
    sampleHandOver.reinstall(*engine);
    forwarding->resendAll(*engine);
    resetBlockRenderer(*renderer, deviceRate);
    limiterBlock = limiterOn();
    resetOutputLimiter(*limiter, limiterBlock);
    sequencer.clearClocks();
    // Tavro's own position starts again here too, for the clock output.
    finishClockSegment(blockPosition);
    externalSync.restartOwn(blockStart + blockPosition);
    if (blockInputs.transport.source == SyncSource::internal)
    {
        blockInputs.transport.ppq = 0.0;
        blockInputs.transport.barStartPpq = 0.0;
    }
    auditionMask.store(0, relaxed);
    noteOutput.releaseAll(blockStart + blockPosition);
}

void OrvikProcessor::installSamples() noexcept
{
    // Without a sample set the engine simply stays as init left it.
    if (samples != nullptr)
        installSampleSet(*engine, *samples);
}

// ---------------------------------------------------------------- audio callback

void OrvikProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    buffer.clear(); // a no-op when the buffer is already marked clear
    const int frames = buffer.getNumSamples();
    if (!prepared || buffer.getNumChannels() == 0)
    {
        midi.clear();
        return;
    }

    forwarding->forwardChanges(*engine);
    sampleHandOver.update(*engine);

    sequencer.refresh(patterns.mirrors());
    const TransportInput transport = blockTransport(frames);
    // The host's position and tempo for the page; JACK and MIDI clock show
    // through the sync status instead.
    const bool following = transport.source == SyncSource::host;
    hostPosition.store(following && transport.positionKnown, relaxed);
    hostTempoValue.store(following && std::isfinite(transport.bpm) && transport.bpm > 0.0 ? transport.bpm : 0.0,
                         relaxed);

    melodicToms = flags.melodicToms.load(relaxed);
    muteMask = effectiveMuteMask(muteParameterMask(), sequencer.settings().solos);

    blockInputs = BlockInputs{};
    blockInputs.sampleRate = deviceRate;
    blockInputs.transport = transport;
    blockInputs.fillParameterOn = fill->load(relaxed) >= 0.5f;
    blockInputs.fillEveryBars = fillEveryBarsForOption(static_cast<int>(std::lround(fillEvery->load(relaxed))));
    blockInputs.muteMask = muteMask;
    blockInputs.melodicToms = melodicToms;
    blockInputs.loopRender = rendersLoop;
    sequencer.beginBlock(blockInputs);
    clockSegmentStart = 0;

    const double blockTempo = sequencer.tempo();
    tempo.store(blockTempo, relaxed);
    playing.store(sequencer.isPlaying(), relaxed);

    if (static_cast<float>(blockTempo) != engine->delay.settings.bpm)
        SoundEngine::setParameter(*engine, delayTempo, static_cast<float>(blockTempo));

    blockPosition = 0;
    blockHits = 0;
    playAuditions();

    auto* link = deviceMidi.load(std::memory_order_acquire);
    const DeviceMidiLink::Block device = link != nullptr ? link->takeBlock(frames) : DeviceMidiLink::Block{};
    const bool hostMidi = instanceKind == Instance::plugin;
    sendingNotes =
        SetupFlags::midiOutputCapability && flags.midiOutput.load(relaxed) && (hostMidi || device.output != nullptr);
    generalMidiBlock = noteMap->load(relaxed) >= 0.5f;
    sixteenthFrames = sixteenthAt(deviceRate, blockTempo);
    limiterBlock = limiterOn();

    const bool stereo = getMainBusNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;
    float* left = buffer.getWritePointer(0);
    float* right = stereo ? buffer.getWritePointer(1) : nullptr;

    sendingClock = sequencer.settings().clockOut && (hostMidi || device.output != nullptr);

    // The device's pairs of this block (every block takes its part of the
    // cycle), used only while separate outputs are on.
    const bool separateOn = flags.separateOutputsCapability && flags.separateOutputs.load(relaxed);
    devicePairs = {};
    if (auto* outputs = deviceOutputs.load(std::memory_order_acquire))
    {
        outputs->setWanted(separateOn);
        const auto pairs = outputs->takeBlock(frames);
        if (separateOn)
            devicePairs = pairs;
    }

    routeSeparateOutputs(buffer);
    routeStems(stereo);
    handleBlockMidi(midi, device, frames, left, right);
    renderTo(frames, left, right);
    finishSeparateOutputs(buffer);
    finishClockSegment(frames);

    midi.clear();
    if (hostMidi)
        flushHostMidi(midi, frames);
    else
        flushDeviceMidi(device, frames);
    blockStart += frames;
    blockPosition = 0;

    if (blockHits != 0)
        hitMask.fetch_or(blockHits, relaxed);
    raisePeak(buffer, stereo);
}

// Who drives the sequencer in this block: the plug-in host's play head, JACK
// transport or MIDI clock (through ExternalSync), or nobody (Tavro's own
// clock, whose position ExternalSync counts for the clock output). A host
// that reports nothing leaves the sequencer on its own clock.
TransportInput OrvikProcessor::blockTransport(int frames) noexcept
{
    const SequencerSettings& settings = sequencer.settings();
    syncSource = sourceFor(settings.sync);
    externalSync.beginBlock();
    TransportInput own = externalSync.ownTransport(settings.playing(), settings.startCounter, blockStart, settings.bpm);
    if (syncSource == SyncSource::host)
        if (const auto host = hostTransport(); host.source == SyncSource::host)
            own = host;
    return externalSync.blockTransport(syncSource, own, blockStart, frames, settings.bpm,
                                       deviceTransport.load(std::memory_order_acquire));
}

// The host's transport as its play head reports it; a host that reports
// nothing leaves the sequencer on its own clock.
TransportInput OrvikProcessor::hostTransport() noexcept
{
    TransportInput transport;
    const auto* head = getPlayHead();
    if (head == nullptr)
        return transport;
    const auto position = head->getPosition();
    if (!position)
        return transport;
    transport.source = SyncSource::host;
    transport.rolling = position->getIsPlaying();
    transport.bpm = position->getBpm().orFallback(0.0);
    if (const auto ppq = position->getPpqPosition())
    {
        transport.positionKnown = true;
        transport.ppq = *ppq;
    }
    transport.barStartPpq =
        position->getPpqPositionOfLastBarStart().orFallback(std::numeric_limits<double>::quiet_NaN());
    if (const auto signature = position->getTimeSignature())
    {
        transport.beatsPerBar = signature->numerator;
        transport.beatUnit = signature->denominator;
    }
    return transport;
}

// With separate outputs on, every instrument whose bus the host enabled and
// connected renders into the bus's first channel instead of the main mix (the
// renderer advances the pointers as the block is rendered in pieces).
void OrvikProcessor::routeSeparateOutputs(juce::AudioBuffer<float>& buffer) noexcept
{
    std::uint32_t separate = 0;
    if (flags.separateOutputsCapability && flags.separateOutputs.load(relaxed))
    {
        const int buses = std::min(getBusCount(false), maximumOutputBuses);
        const std::uint64_t connected = connectedBuses.load(relaxed);
        for (int bus = 1; bus < buses; ++bus)
        {
            const auto* output = getBus(false, bus);
            if (output == nullptr || !output->isEnabled() || output->getNumberOfChannels() == 0
                || ((connected >> bus) & 1u) == 0)
                continue;
            const int channel = getChannelIndexInProcessBlockBuffer(false, bus, 0);
            if (channel < 0 || channel >= buffer.getNumChannels())
                continue;
            const int slot = slotForInstrument(bus - 1);
            separate |= 1u << slot;
            renderer->destinations[slot] = buffer.getWritePointer(channel);
        }
    }
    // The program's: each instrument whose pair of JACK ports is connected.
    for (int instrument = 0; instrument < marrow::instrumentCount; ++instrument)
        if (auto* pairLeft = devicePairs[static_cast<std::size_t>(instrument)].left)
        {
            const int slot = slotForInstrument(instrument);
            separate |= 1u << slot;
            renderer->destinations[slot] = pairLeft;
        }
    renderer->separateFlags = separate;
    for (int slot = 0; slot < OutputLimiter::slotCount; ++slot)
        separateStarts[slot] = ((separate >> slot) & 1u) != 0 ? renderer->destinations[slot] : nullptr;
}

// The frames of a piece from `start` through the limiter, the separate
// outputs in step with its delay. Each piece goes through as soon as it is
// rendered, so that all sound off (which resets the limiter) cuts what came
// before it at its frame.
void OrvikProcessor::limitOutput(int start, float* left, float* right, int frames) noexcept
{
    const bool stems = renderer->stemsOn && stemFollowers != nullptr;
    // Stems follow the limiter's frames in pieces it keeps the gains of.
    const int most = stems ? OutputLimiter::followedFrames : frames;
    for (int done = 0; done < frames; done += most)
    {
        const int count = std::min(most, frames - done);
        float* pieces[OutputLimiter::slotCount]{};
        for (int slot = 0; slot < OutputLimiter::slotCount; ++slot)
            if (separateStarts[slot] != nullptr)
                pieces[slot] = separateStarts[slot] + start + done;
        processOutputLimiter(*limiter, limiterBlock, left + done, right != nullptr ? right + done : nullptr, pieces,
                             count);
        if (!stems)
            continue;
        for (int k = 0; k < stemCount; ++k)
        {
            followOutputLimiter(*limiter, stemFollowers[2 * k], stemOutputs->left[k] + start + done, count);
            followOutputLimiter(*limiter, stemFollowers[2 * k + 1], stemOutputs->right[k] + start + done, count);
        }
    }
}

// Stems, when an offline render asked for them, from their pointers on (the
// renderer advances them as the block is rendered in pieces).
void OrvikProcessor::routeStems(bool stereo) noexcept
{
    renderer->stemsOn = stemOutputs != nullptr && stereo;
    if (!renderer->stemsOn)
        return;
    for (int k = 0; k < stemCount; ++k)
    {
        renderer->stemDestinations[2 * k] = stemOutputs->left[k];
        renderer->stemDestinations[2 * k + 1] = stemOutputs->right[k];
    }
}

// A separate output is the instrument's dry voice, the same on both sides.
void OrvikProcessor::finishSeparateOutputs(juce::AudioBuffer<float>& buffer) noexcept
{
    if (renderer->separateFlags == 0)
        return;
    for (const auto& pair : devicePairs)
        if (pair.left != nullptr)
            std::copy(pair.left, pair.left + buffer.getNumSamples(), pair.right);
    const int buses = std::min(getBusCount(false), maximumOutputBuses);
    for (int bus = 1; bus < buses; ++bus)
    {
        if ((renderer->separateFlags & (1u << slotForInstrument(bus - 1))) == 0)
            continue;
        const int channel = getChannelIndexInProcessBlockBuffer(false, bus, 0);
        for (int other = 1; other < getChannelCountOfBus(false, bus); ++other)
            if (channel + other < buffer.getNumChannels())
                buffer.copyFrom(channel + other, 0, buffer, channel, 0, buffer.getNumSamples());
    }
}

// The notes due in this block go into the host's (already cleared) MIDI
// buffer, at most hostMidiBytesPerBlock bytes of it; the rest waits.
void OrvikProcessor::flushHostMidi(juce::MidiBuffer& midi, int frames) noexcept
{
    constexpr int headerBytes = static_cast<int>(sizeof(std::int32_t) + sizeof(std::uint16_t));
    int used = 0;
    // Clocks first: a late clock is jitter to whoever follows it, a late note
    // only waits for the next block.
    std::size_t sent = 0;
    for (const auto& clock : externalSync.unsentClocks())
    {
        if (used + headerBytes + clock.size > hostMidiBytesPerBlock)
            break;
        const int frame = std::clamp(static_cast<int>(clock.frame - blockStart), 0, frames - 1);
        if (!midi.addEvent(clock.bytes, clock.size, frame))
            break;
        used += headerBytes + clock.size;
        ++sent;
    }
    externalSync.clocksWereSent(sent);
    noteOutput.flush(blockStart, blockStart + frames, [&](int frame, const std::uint8_t* data, int size) {
        if (used + headerBytes + size > hostMidiBytesPerBlock)
            return false;
        used += headerBytes + size;
        return midi.addEvent(data, size, std::clamp(frame, 0, frames - 1));
    });
}

// The notes and the clock messages due in this block leave through the
// device in frame order (a clock before a note on the same frame).
void OrvikProcessor::flushDeviceMidi(const DeviceMidiLink::Block& device, int frames) noexcept
{
    const auto clocks = externalSync.unsentClocks();
    std::size_t next = 0;
    const auto clocksUntil = [&](std::int64_t frame) {
        while (next < clocks.size() && clocks[next].frame - blockStart <= frame)
        {
            const auto& clock = clocks[next];
            if (!device.write(static_cast<int>(clock.frame - blockStart), clock.bytes, clock.size))
                return false;
            ++next;
        }
        return true;
    };
    noteOutput.flush(blockStart, blockStart + frames, [&](int frame, const std::uint8_t* data, int size) {
        return clocksUntil(frame) && device.write(frame, data, size);
    });
    clocksUntil(frames);
    externalSync.clocksWereSent(next);
}

// Closes the clock output's part of the block that ends at `end`: the
// sequencer played it with this part's transport (or its own).
void OrvikProcessor::finishClockSegment(int end) noexcept
{
    if (end <= clockSegmentStart)
        return;
    const auto& transport = blockInputs.transport;
    const bool internal = transport.source == SyncSource::internal || transport.source == SyncSource::host;
    const bool plays = internal ? sequencer.isPlaying() : transport.rolling && sequencer.settings().enabled;
    externalSync.clockBlock(sendingClock, blockStart + clockSegmentStart, end - clockSegmentStart, plays, transport.ppq,
                            transport.bpm);
    clockSegmentStart = end;
}

// A MIDI real-time message or song position at the current frame goes to
// the clock follower; when the clock is the source and its transport
// changed here, the rest of the block plays with the new one.
void OrvikProcessor::takeClockMessage(const std::uint8_t* data, int size) noexcept
{
    const std::int64_t frame = blockStart + blockPosition;
    if (!externalSync.midiMessage(syncSource, frame, data, size))
        return;
    finishClockSegment(blockPosition);
    blockInputs.transport = externalSync.transportAt(frame, sequencer.settings().bpm);
    sequencer.beginBlock(blockInputs);
}

// The source a choice means for this kind of instance: a plug-in has no
// JACK transport of its own (it follows its host), the program no host.
SyncSource OrvikProcessor::sourceFor(SyncSource chosen) const noexcept
{
    if (instanceKind == Instance::plugin && chosen == SyncSource::jack)
        return SyncSource::host;
    if (instanceKind != Instance::plugin && chosen == SyncSource::host)
        return SyncSource::internal;
    if (instanceKind == Instance::privateCopy)
        return SyncSource::internal;
    return chosen;
}

// The host's MIDI buffer and the device's messages merged in frame order
// (the host's first on the same frame): audio is rendered up to each message,
// then the message is handled.
void OrvikProcessor::handleBlockMidi(juce::MidiBuffer& midi, const DeviceMidiLink::Block& device, int frames,
                                     float* left, float* right) noexcept
{
    auto host = midi.cbegin();
    const auto hostEnd = midi.cend();
    std::size_t next = 0;
    while (host != hostEnd || next < device.input.size())
    {
        // With host messages at frames 10 and 64 and a device message at 64, the order is host 10,
        // host 64, device 64. Once one side runs out, the other is taken without comparing.
        const bool takeHost = next >= device.input.size()
                              || (host != hostEnd && (*host).samplePosition <= device.frameInBlock(device.input[next]));
        if (takeHost)
        {
            const auto event = *host;
            ++host;
            // A message stamped at or beyond the block's end is handled after the last frame, so
            // its hit is heard from the next block on.
            renderTo(std::clamp(event.samplePosition, 0, frames), left, right);
            handleMidi(event.data, event.numBytes);
        }
        else
        {
            const auto& event = device.input[next++];
            renderTo(std::clamp(device.frameInBlock(event), 0, frames), left, right);
            handleMidi(event.data, event.size);
        }
    }
}

void OrvikProcessor::renderTo(int position, float* left, float* right) noexcept
{
    if (position <= blockPosition)
        return;
    float* const pieceLeft = left + blockPosition;
    float* const pieceRight = right != nullptr ? right + blockPosition : nullptr;
    const int frames = position - blockPosition;
    if (sendingNotes)
    {
        StepNoteTarget target{{*engine, *renderer, lockable.get()},
                              noteOutput,
                              blockStart + blockPosition,
                              sixteenthFrames,
                              generalMidiBlock,
                              outputLimiterDelay(*limiter, limiterBlock)};
        blockHits |= sequencer.render(target, pieceLeft, pieceRight, frames);
    }
    else
    {
        EngineTarget target{*engine, *renderer, lockable.get()};
        blockHits |= sequencer.render(target, pieceLeft, pieceRight, frames);
    }
    limitOutput(blockPosition, pieceLeft, pieceRight, frames);
    blockPosition = position;
}

void OrvikProcessor::playAuditions() noexcept
{
    // Takes and clears all requests in one step, so one that arrives meanwhile is kept for the
    // next block.
    const int requested = auditionMask.exchange(0, relaxed) & allSlotsMask;
    for (int slot = 0; slot < laneCount; ++slot)
        if (((requested >> slot) & 1) != 0)
            trigger(slot, auditionVelocity, 0);
}

void OrvikProcessor::handleMidi(const std::uint8_t* data, int size) noexcept
{
    if (size >= 1 && (data[0] == 0xF2 || data[0] >= 0xF8))
    {
        takeClockMessage(data, size);
        return;
    }
    const bool generalMidi = noteMap->load(relaxed) >= 0.5f;
    // Keyswitch notes are a plug-in's: a DAW sequences patterns with them.
    const auto action = interpretMidiInput(data, size, melodicToms, generalMidi, instanceKind == Instance::plugin);
    switch (action.kind)
    {
    case MidiInputAction::Kind::trigger:
        trigger(action.slot, action.velocity, action.semitones);
        break;
    case MidiInputAction::Kind::reset:
        runResetSequence();
        break;
    case MidiInputAction::Kind::select:
        sequencer.requestSlot(action.slot);
        break;
    case MidiInputAction::Kind::none:
        break;
    }
}

// A hit from an audition or a MIDI note (steps go through the sequencer,
// which applies the same mute mask).
void OrvikProcessor::trigger(int slot, int velocity, int semitones) noexcept
{
    // A muted slot makes no sound and leaves no bit in the hit mask either.
    if (((muteMask >> slot) & 1) != 0)
        return;
    SoundEngine::trigger(*engine, slot, velocity, 1.0f);
    if (semitones != 0)
        SoundEngine::retuneTom(*engine, slot, semitones);
    blockHits |= 1 << slot;
}

int OrvikProcessor::muteParameterMask() const noexcept
{
    int mask = 0;
    for (int index = 0; index < marrow::instrumentCount; ++index)
    {
        const auto* value = muteValues[static_cast<std::size_t>(index)];
        // The loop runs in catalogue order but the bit is the engine slot's: an instrument in slot
        // 5 sets 1 << 5 = 32.
        if (value != nullptr && value->load(relaxed) >= 0.5f)
            mask |= 1 << slotForInstrument(index);
    }
    return mask;
}

void OrvikProcessor::raisePeak(const juce::AudioBuffer<float>& buffer, bool stereo) noexcept
{
    const int frames = buffer.getNumSamples();
    float blockPeak = buffer.getMagnitude(0, 0, frames);
    if (stereo)
        blockPeak = std::max(blockPeak, buffer.getMagnitude(1, 0, frames));
    float current = peak.load(relaxed);
    // When the exchange fails, current receives the value now stored and the test runs again. The
    // loop therefore ends once the stored peak is at least as high, and a takePeak in between
    // cannot swallow this block's peak.
    while (blockPeak > current && !peak.compare_exchange_weak(current, blockPeak, relaxed))
    {}
}

// ---------------------------------------------------------------- message side

bool OrvikProcessor::setLimiter(bool on)
{
    if (limiterSwitch.exchange(on) == on)
        return false;
    reportLatency();
    updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
    return true;
}

// With JACK transport as the source, play and stop are the transport's:
// stop when it stands already goes back to the start.
bool OrvikProcessor::followsJackTransport() const noexcept
{
    const auto* link = deviceTransport.load(std::memory_order_acquire);
    return link != nullptr && sourceFor(patterns.settingsCopy().sync) == SyncSource::jack
           && externalSync.status().present.load(relaxed);
}

void OrvikProcessor::play()
{
    if (followsJackTransport())
        deviceTransport.load()->request(DeviceTransportLink::Request::start);
    else
        patterns.play(sequencer.status().songEnded.load(std::memory_order_relaxed));
}

void OrvikProcessor::stop()
{
    if (followsJackTransport())
        deviceTransport.load()->request(externalSync.status().rolling.load(relaxed)
                                            ? DeviceTransportLink::Request::stop
                                            : DeviceTransportLink::Request::rewind);
    else
        patterns.stop();
}

std::vector<SyncSource> OrvikProcessor::syncChoices() const
{
    switch (instanceKind)
    {
    case Instance::plugin:
        return {SyncSource::internal, SyncSource::host, SyncSource::midiClock};
    case Instance::standalone:
        return {SyncSource::internal, SyncSource::jack, SyncSource::midiClock};
    case Instance::privateCopy:
        break;
    }
    return {SyncSource::internal};
}

void OrvikProcessor::setSyncSource(SyncSource source)
{
    patterns.editSettings([source](SequencerSettings& settings) { settings.sync = source; });
}

void OrvikProcessor::setClockOutput(bool on)
{
    patterns.editSettings([on](SequencerSettings& settings) { settings.clockOut = on; });
}

std::optional<double> OrvikProcessor::hostTempo() const
{
    const double value = publishedHostTempo();
    if (hostPositionAvailable() && value > 0.0)
        return value;
    return std::nullopt;
}

bool OrvikProcessor::setSwitch(SetupSwitch which, bool on)
{
    std::atomic<bool>* flag = nullptr;
    switch (which)
    {
    case SetupSwitch::separateOutputs:
        flag = flags.separateOutputsCapability ? &flags.separateOutputs : nullptr;
        break;
    case SetupSwitch::midiOutput:
        flag = SetupFlags::midiOutputCapability ? &flags.midiOutput : nullptr;
        break;
    case SetupSwitch::melodicToms:
        flag = &flags.melodicToms;
        break;
    }
    if (flag == nullptr || flag->exchange(on) == on)
        return false;
    updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
    return true;
}

void OrvikProcessor::requestAudition(int slotMask) noexcept
{
    // Requests are merged until the next block: asking twice for the same slot before then plays
    // it once.
    auditionMask.fetch_or(slotMask & allSlotsMask, relaxed);
}

int OrvikProcessor::takeHitMask() noexcept
{
    // Reading clears the mask, so two readers would take hits away from each other.
    return hitMask.exchange(0, relaxed);
}

float OrvikProcessor::takePeak() noexcept
{
    return peak.exchange(0.0f, relaxed);
}

int OrvikProcessor::currentMutes() const
{
    return marrow::currentMutes(std::span<juce::RangedAudioParameter* const, laneCount>(muteParameters));
}

void OrvikProcessor::setMutes(int slotMask)
{
    marrow::setMutes(slotMask, std::span<juce::RangedAudioParameter* const, laneCount>(muteParameters));
}

void OrvikProcessor::setFillEvery(int bars, bool withGesture)
{
    if (fillEveryParameter != nullptr)
        marrow::setFillEvery(*fillEveryParameter, bars, withGesture);
}

// ---------------------------------------------------------------- buses

bool OrvikProcessor::canAddBus(bool isInput) const
{
    return !isInput && instanceKind == Instance::plugin;
}

bool OrvikProcessor::canRemoveBus(bool isInput) const
{
    return !isInput && instanceKind == Instance::plugin;
}

// Extra buses exist only with the separate-outputs capability: the bus added
// at position n (1..11) is the stereo bus of instrument n - 1; the main bus
// stays.
bool OrvikProcessor::canApplyBusCountChange(bool isInput, bool isAddingBuses, BusProperties& properties)
{
    if (isInput || instanceKind != Instance::plugin)
        return false;
    const int buses = getBusCount(false);
    if (!isAddingBuses)
        return buses > 1;
    if (buses < 1 || buses >= maximumOutputBuses)
        return false;
    properties.busName = toJuceString(instrumentInfo(buses - 1)->busName);
    properties.defaultLayout = juce::AudioChannelSet::stereo();
    properties.isActivatedByDefault = true;
    return true;
}

bool OrvikProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannels() != 0 || !layouts.inputBuses.isEmpty())
        return false;
    const auto& main = layouts.getMainOutputChannelSet();
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;
    const int allowed = instanceKind == Instance::plugin ? maximumOutputBuses : 1;
    if (layouts.outputBuses.size() > allowed)
        return false;
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
    {
        const auto& set = layouts.outputBuses.getReference(bus);
        if (!set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

juce::AudioProcessorEditor* OrvikProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory(*this) : createEditorFor(*this);
}

// ---------------------------------------------------------------- ProcessorAccess

int OrvikProcessor::instrumentCount() const
{
    return marrow::instrumentCount;
}

juce::String OrvikProcessor::instrumentId(int index) const
{
    return toJuceString(marrow::instrumentId(index));
}

juce::String OrvikProcessor::instrumentName(int index) const
{
    return toJuceString(marrow::instrumentName(index));
}

juce::StringArray OrvikProcessor::instrumentParameterIds(int index) const
{
    juce::StringArray ids;
    for (const auto id : marrow::instrumentParameterIds(index))
        ids.add(toJuceString(id));
    return ids;
}

PatternExport OrvikProcessor::patternForExport() const
{
    const Pattern copy = patterns.copy();
    const SequencerSettings settings = patterns.settingsCopy();
    const double bpm = hostTempo().value_or(settings.bpm);
    const int every = fillEveryBarsForOption(static_cast<int>(std::lround(fillEvery->load(relaxed))));
    return makePatternExport(copy, bpm, settings.swing, flags.melodicToms.load(relaxed), settings.seed, every);
}

int OrvikProcessor::currentSlot() const
{
    return patterns.read([](const SequencerContent& content) { return content.settings.current; });
}

SongExport OrvikProcessor::songForExport() const
{
    const SequencerContent content = patterns.contentCopy();
    const double bpm = hostTempo().value_or(content.settings.bpm);
    const int every = fillEveryBarsForOption(static_cast<int>(std::lround(fillEvery->load(relaxed))));
    return makeSongExport(content, bpm, flags.melodicToms.load(relaxed), every);
}

bool OrvikProcessor::usesGeneralMidiMap() const
{
    return noteMap->load(relaxed) >= 0.5f;
}

int OrvikProcessor::noteForInstrument(int index, bool generalMidi) const
{
    return marrow::noteForInstrument(index, generalMidi);
}

int OrvikProcessor::instrumentForNote(int note, bool generalMidi) const
{
    return marrow::instrumentForNote(note, generalMidi);
}

std::unique_ptr<juce::AudioProcessor> OrvikProcessor::createOfflineCopy(double copyTempo, OfflinePlay play)
{
    auto copy = std::make_unique<OrvikProcessor>(samples, Instance::privateCopy);
    // The copy plays the samples this processor holds, without reading their
    // files again.
    if (const auto state = writeState(stateContents(true)))
        if (const auto read = readState(*state))
            copy->applyLoadedState(*read, false);
    copy->ownSounds.copyFrom(ownSounds);
    copy->flags.separateOutputs.store(false);
    copy->flags.midiOutput.store(false);
    // A loop, unless it is a song that plays once: that one ends as a stop
    // ends it live.
    copy->rendersLoop = !play.song || songCopy().loop;
    // An offline copy plays on its own clock, whatever drives the original.
    // It plays one pattern or the song from its start, whichever the
    // original plays: a slot asked for takes over before the first step.
    copy->editSettings([copyTempo, play](SequencerSettings& settings) {
        settings.bpm = copyTempo;
        settings.enabled = true;
        settings.sync = SyncSource::internal;
        settings.songMode = play.song;
        if (!play.song && play.slot >= 0 && play.slot < bankSize)
        {
            settings.current = play.slot;
            ++settings.selectCounter;
            settings.selectAtOnce = true;
        }
    });
    copy->play();
    return copy;
}

void OrvikProcessor::stopSequencerOf(juce::AudioProcessor& processor)
{
    // A processor of another type is left alone.
    if (auto* ours = dynamic_cast<OrvikProcessor*>(&processor))
        ours->stop();
}

bool OrvikProcessor::captureStemsOf(juce::AudioProcessor& processor, const StemFrames* stems)
{
    auto* ours = dynamic_cast<OrvikProcessor*>(&processor);
    if (ours != nullptr)
        ours->captureStems(stems);
    return ours != nullptr;
}

juce::File OrvikProcessor::writeDragMidi(DragWhat what)
{
    const bool generalMidi = usesGeneralMidiMap();
    const PatternNoteMap notes = [generalMidi](int index) { return marrow::noteForInstrument(index, generalMidi); };
    if (what == DragWhat::song)
    {
        const auto song = songForExport();
        const auto bytes = writeSongMidi(song, notes);
        return bytes.isEmpty() ? juce::File() : dragFolder.write("Tavro song.mid", bytes);
    }
    const auto snapshot = patternForExport();
    return dragFolder.write("Tavro pattern.mid", writePatternMidi(snapshot, notes, defaultExportBars(snapshot)));
}
} // namespace marrow
