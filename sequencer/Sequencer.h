#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/PendingHits.h"
#include "sequencer/SequencerMirrors.h"
#include "sequencer/Song.h"
#include "sequencer/Transport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace marrow
{

// Published fill state.
inline constexpr int fillStateNone = 0;
inline constexpr int fillStatePending = 1;
inline constexpr int fillStatePlaying = 2;

// Slots that nothing may trigger in a block: the muted ones (engine-slot
// mask) and, when any lane is soloed, every slot that is not.
constexpr int effectiveMuteMask(int muteMask, int soloMask) noexcept
{
    const int solos = soloMask & allSlotsMask;
    const int silencedBySolo = solos != 0 ? (~solos & allSlotsMask) : 0;
    return (muteMask & allSlotsMask) | silencedBySolo;
}

// What the audio callback tells the sequencer at the start of every block.
struct BlockInputs
{
    double sampleRate = 44100.0;  // device rate; 0 or less counts as 44100
    TransportInput transport;     // internal unless an outside transport drives the sequencer
    bool fillParameterOn = false; // the `fill` parameter is at 0.5 or above
    int fillEveryBars = 0;        // 0 (off), 2, 4, 8 or 16
    int muteMask = 0;             // effective mute mask, engine slots
    bool melodicToms = false;
    // Rendering a loop offline: a hit pulled before the transport's start is
    // left out (the step's next pass sounds it at the loop's end), and the
    // hits of steps already reached still sound after a stop (the loop's
    // tail folds them onto its start). Playing live, such a hit sounds at
    // the start and a stop silences what is still to come.
    bool loopRender = false;
};

// Values the audio thread publishes for the page. Written by the audio thread
// only; any thread may read them.
struct SequencerStatus
{
    SequencerStatus() noexcept
    {
        for (auto& playhead : playheads)
            playhead.store(-1, std::memory_order_relaxed);
    }

    std::array<std::atomic<int>, laneCount> playheads; // step being played, -1 when stopped
    std::atomic<int> fillPosition{-1};                 // fill step 0..15 sounding, -1 when none
    std::atomic<int> fillState{fillStateNone};
    std::atomic<int> playingSlot{0};    // the bank slot whose lanes play (or would play when started)
    std::atomic<int> queuedSlot{-1};    // the slot waiting for its switch, -1 when none
    std::atomic<int> songEntry{-1};     // the song entry playing, -1 when no song plays
    std::atomic<int> songRepeat{0};     // its repeat, from 0
    std::atomic<bool> songEnded{false}; // a song that does not loop played to its end
    // The last choice of a slot the audio thread took, for the message side
    // to adopt a choice made by MIDI: the slot in the low 8 bits, above them
    // the settings' select counter it had seen then.
    std::atomic<std::uint64_t> selection{0};
};

// The selection word's parts.
constexpr int selectedSlot(std::uint64_t selection) noexcept
{
    return static_cast<int>(selection & 0xFF);
}

constexpr std::uint32_t selectionSeen(std::uint64_t selection) noexcept
{
    return static_cast<std::uint32_t>(selection >> 8);
}

// What the renderer drives: the sound engine in the program, a recording fake
// in tests. `render` always gets both output lines.
template <typename T>
concept SequencerTarget = requires(T& target, float* left, float* right, int frames)
{
    target.trigger(0, 0, 1.0f); // slot, velocity, gain
    target.retuneTom(0, 0);     // slot, semitones
    target.render(left, right, frames);
};

// The raw sound locks of a step: one value per lock index of the
// instrument's own parameters, `notLocked` where a value is free.
using StepLocks = std::array<std::uint8_t, lockCount>;

// A target that plays a hit with its step's sound locks.
template <typename T>
concept LockingTarget = requires(T& target, const StepLocks& locks)
{
    target.trigger(0, 0, 1.0f, locks); // slot, velocity, gain, locks
};

// A target that also wants each hit as a whole, after its trigger: the slot,
// the velocity with the accent (and a ratchet's ramp) applied and the tom's
// semitones (0 unless melodic toms retuned it). MIDI output uses it.
template <typename T>
concept StepListener = requires(T& target)
{
    target.stepPlayed(0, 0, 0); // slot, velocity, semitones
};

// The audio side of the step sequencer: the private audio copies of the bank,
// the song and the settings, the eleven lane clocks and the fill clock, the
// fill window and the published playheads. Every member function except the
// constructor and status() belongs to the audio thread and never allocates,
// locks or makes a system call.
//
// Per block: refresh(), then beginBlock(), then render() once for every piece
// of the block between MIDI events (and requestSlot() between two pieces
// for a slot MIDI chose). How patterns take over from each other and how the
// song moves is written at the top of SequencerSwitching.cpp.
class Sequencer
{
public:
    // Allocates the audio copies of the bank (about 330 KiB) once.
    Sequencer();

    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // Copies what was published since the last refresh into the audio copies:
    // the settings, the song and each bank slot whose publication count moved,
    // nothing else. A record whose publication is in progress or overlapped
    // the read keeps its previous copy (and is read again next block).
    void refresh(const SequencerMirrors& mirrors) noexcept;

    // The audio copies: the pattern that plays, any slot, the settings.
    const Pattern& pattern() const noexcept { return *slots[static_cast<std::size_t>(playingSlot)]; }
    const Pattern& slotPattern(int slot) const noexcept { return *slots[static_cast<std::size_t>(slot)]; }
    const SequencerSettings& settings() const noexcept { return settingsCopy; }
    const Song& song() const noexcept { return songCopy; }

    // This block's tempo and whether the sequencer plays in it (known after
    // beginBlock).
    double tempo() const noexcept { return blockTempo; }
    bool isPlaying() const noexcept { return playing && !songSilent; }

    // Block bookkeeping: clock restarts or tempo rescaling, choices of a
    // slot, song position, fill presses and requests, the fill window and the
    // fill state.
    void beginBlock(const BlockInputs& inputs) noexcept;

    // A choice of a slot made on the audio thread (MIDI program change or
    // keyswitch), between two render calls: it takes over as the switch mode
    // says, from the next rendered frame.
    void requestSlot(int slot) noexcept;

    // Renders `frames` frames through the target, split exactly at step and
    // hit times, triggering every hit that falls in them (a step's details
    // decide whether it plays, how often and where). Without a right output
    // the left output receives the mean of the target's left and right
    // signals. Returns the engine slots it triggered (the hit bits).
    template <SequencerTarget Target>
    int render(Target& target, float* left, float* right, int frames) noexcept;

    // Reset sequence: every clock back to step 0 with no steps played, the
    // playheads and the fill position at -1.
    void clearClocks() noexcept;

    const SequencerStatus& status() const noexcept { return published; }

private:
    // A clock fires when its countdown is within this of zero; the same margin
    // keeps a fractional countdown from rounding up to one frame too many.
    static constexpr double fireTolerance = 1e-8;

    struct Clock
    {
        int stepIndex = 0;            // the step it plays next
        std::int64_t stepCounter = 0; // steps played since the last restart
        double countdown = 0.0;       // samples until the next step
        double stepLength = 0.0;      // samples per step used last
        std::int64_t passes = 0;      // loops of the lane completed since the last restart
        int earlyStep = -1;           // the step evaluated ahead of its place (pulled early)
        std::int64_t earlyCounter = -1;
    };

    struct StepTrigger
    {
        int slot;
        int velocity;
        float gain;
        int semitones;
        bool locked;
        StepLocks locks;
    };

    // A pass fires at most two hits per lane on each clock: its step's first
    // and the next step's when that is pulled early onto the same frame.
    struct PassTriggers
    {
        std::array<StepTrigger, 4 * laneCount> items;
        int count = 0;
    };

    // Where a step is evaluated: its lane and row, its position since the
    // restart (the chance draw's counter), its pass, whether a fill plays
    // there, the samples to its place on the grid and its lengths.
    struct StepPlace
    {
        int lane;
        bool fillRow;
        std::int64_t counter;
        std::int64_t pass;
        bool fill;
        double gridCountdown;
        double straightLength;
        double swungLength;
        int clock;
    };

    static constexpr int fillClock = laneCount;
    static constexpr int clockCount = laneCount + 1;
    static constexpr int monoPiece = 256;

    int laneLength(int lane) const noexcept;

    // Switching (SequencerSwitching.cpp).
    void takeChoice(int slot, bool atOnce) noexcept;
    void switchNow(int slot) noexcept;
    bool songActive() const noexcept;
    void beginSong(bool restart, bool songWasActive) noexcept;
    void placeSong() noexcept;
    void fillSlotBars() noexcept;
    bool switchPending() const noexcept;
    void takeSwitches() noexcept;
    std::int64_t nextFillTick() const noexcept;
    std::int64_t nextLaneTick(int lane) const noexcept;
    bool dueAtOrAfter(std::int64_t tick) const noexcept;
    void restartLanes(int slot, std::int64_t originTick) noexcept;
    void rescaleLanes() noexcept;
    void publishSwitching() noexcept;

    bool isFillPosition(std::int64_t position) const noexcept;
    std::int64_t barOf(std::int64_t sixteenth) const noexcept;
    void readBar(const TransportInput& transport) noexcept;
    void positionClocks(bool fillContinuous, bool lanesOnly, bool lanesContinuous) noexcept;
    void takeFillRequests(std::int64_t total) noexcept;
    int computeFillState() const noexcept;

    void firePass(PassTriggers& triggers) noexcept;
    void fireLane(int lane, PassTriggers& triggers) noexcept;
    void fireFillClock(PassTriggers& triggers) noexcept;
    void advanceClock(Clock& clock, bool swings, double beats, double originBeat) noexcept;

    // Step details (SequencerSteps.cpp).
    void restartDetails() noexcept;
    void handOverLanes() noexcept;
    void fireLaneStep(int lane, PassTriggers& triggers) noexcept;
    void fireFillStep(int lane, std::int64_t position, int step, std::int64_t pass, double gridCountdown,
                      PassTriggers& triggers) noexcept;
    void lookAheadLane(int lane, PassTriggers& triggers) noexcept;
    void lookAheadFill(PassTriggers& triggers) noexcept;
    bool stepPlays(const StepDetail& detail, const StepPlace& place) noexcept;
    void scheduleStep(int velocity, int pitch, bool accented, const StepDetail& detail, const StepPlace& place,
                      PassTriggers& triggers) noexcept;
    double swungLength(const Clock& clock, bool swings) const noexcept;

    template <SequencerTarget Target>
    static void sound(Target& target, int slot, int velocity, float gain, int semitones, bool locked,
                      const StepLocks& locks) noexcept;
    int framesToRender(int framesLeft) const noexcept;
    void advance(int frames) noexcept;

    template <SequencerTarget Target>
    void renderFrames(Target& target, float* left, float* right, int frames) noexcept;

    // The bank: sixteen slots and one scratch record, swapped in on a whole read.
    std::unique_ptr<Pattern[]> bankStorage;
    std::array<Pattern*, bankSize> slots{};
    Pattern* scratch = nullptr;
    std::array<std::uint64_t, bankSize> slotPublications{};
    SequencerSettings settingsCopy;
    SequencerSettings settingsScratch;
    std::uint64_t settingsPublication = 0;
    Song songCopy;
    Song songScratch;
    std::uint64_t songPublication = 0;
    // The slot whose lanes play, the one waiting for its switch (-1 none),
    // the last one chosen (by the page or MIDI), and the song's place.
    int playingSlot = 0;
    int queuedSlot = -1;
    int chosenSlot = 0;
    std::uint32_t lastSelectCounter = 0;
    bool wasSongMode = false;
    bool songActiveBefore = false;
    bool songEnded = false;  // a song that does not loop played to its end: silent until the next start
    bool songSilent = false; // following a host past the end of a song that does not loop
    int songEntry = -1;
    int songRepeat = 0;
    std::int64_t songRepeatBar = 0;
    std::int64_t songStartBar = 0; // the bar (in the fill clock's count) that is the song's first
    SlotBars slotBars{};
    // Where the lanes count from, in 24ths of a beat on the fill clock's time
    // line (the fill clock's step n is at 6 n), and the sixteenth that is.
    std::int64_t laneOriginTick = 0;
    std::int64_t originSixteenth = 0;
    std::int64_t lastEventTick = -1; // the position of the last switch: taken once
    double sampleRateNow = 44100.0;

    std::array<Clock, clockCount> clocks{};
    PendingHits pending;
    std::uint32_t previousOutcomes = 0;  // bit per lane: the outcome "previous" conditions read
    std::int64_t fillsBegun = 0;         // fills started since the restart
    std::int64_t fillPass = 0;           // the pass of the fill that plays
    std::int64_t fillEarlyPosition = -1; // the fill position whose pulled-early steps were evaluated
    int fillEarlyLanes = 0;
    bool loopRender = false;
    std::int64_t fillStart = -1;
    std::int64_t fillEnd = -1;
    std::int64_t fillRequestsConsumed = 0;
    std::int64_t fillPresses = 0;
    bool fillParameterWasOn = false;
    std::uint64_t lastStartCounter = 0;
    bool wasPlaying = false;
    bool wasFollowing = false;
    bool wasPositioned = false;

    // Following an outside transport's position: the block's position and
    // tempo, where the lanes count their steps from (quarter notes), frames
    // rendered in the block so far, and the host's bar (in sixteenths; a bar
    // starts on every sixteenth n with (n - barPhase) a multiple of
    // barSixteenths). Without a position the bar is 16 sixteenths from the
    // start.
    bool positioned = false;
    double blockPpq = 0.0;
    double framesPerBeat = 0.0;
    double laneOriginBeat = 0.0;
    std::int64_t blockElapsed = 0;
    std::int64_t barSixteenths = fillSteps;
    std::int64_t barPhase = 0;

    // This block's inputs.
    double blockTempo = 120.0;
    bool playing = false;
    int fillEveryBars = 0;
    int muteMask = 0;
    bool melodicToms = false;

    std::array<float, monoPiece> monoRight{};
    SequencerStatus published;
};

template <SequencerTarget Target>
void Sequencer::sound(Target& target, int slot, int velocity, float gain, int semitones, bool locked,
                      const StepLocks& locks) noexcept
{
    if constexpr (LockingTarget<Target>)
    {
        if (locked)
            target.trigger(slot, velocity, gain, locks);
        else
            target.trigger(slot, velocity, gain);
    }
    else
        target.trigger(slot, velocity, gain);
    if (semitones != 0)
        target.retuneTom(slot, semitones);
    if constexpr (StepListener<Target>)
        target.stepPlayed(slot, velocity, semitones);
}

template <SequencerTarget Target>
int Sequencer::render(Target& target, float* left, float* right, int frames) noexcept
{
    int hits = 0;
    int done = 0;
    while (done < frames)
    {
        if (playing && switchPending())
            takeSwitches();
        if (playing)
        {
            PassTriggers triggers;
            firePass(triggers);
            for (int i = 0; i < triggers.count; ++i)
            {
                const auto& step = triggers.items[static_cast<std::size_t>(i)];
                sound(target, step.slot, step.velocity, step.gain, step.semitones, step.locked, step.locks);
                hits |= 1 << step.slot;
            }
        }
        pending.takeDue(fireTolerance, [&](const PendingHit& hit) {
            if ((muteMask >> hit.slot) & 1)
                return;
            sound(target, hit.slot, hit.velocity, hit.gain, hit.semitones, hit.locked, hit.locks);
            hits |= 1 << hit.slot;
        });

        const int n = framesToRender(frames - done);
        renderFrames(target, left + done, right != nullptr ? right + done : nullptr, n);
        advance(n);
        done += n;
    }
    return hits;
}

template <SequencerTarget Target>
void Sequencer::renderFrames(Target& target, float* left, float* right, int frames) noexcept
{
    if (right != nullptr)
    {
        target.render(left, right, frames);
        return;
    }

    for (int done = 0; done < frames;)
    {
        const int n = std::min(monoPiece, frames - done);
        float* piece = left + done;
        target.render(piece, monoRight.data(), n);
        for (int i = 0; i < n; ++i)
            piece[i] = (piece[i] + monoRight[static_cast<std::size_t>(i)]) / 2.0f;
        done += n;
    }
}

} // namespace marrow
