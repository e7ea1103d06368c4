#pragma once

#include "sequencer/Transport.h"

#include <array>
#include <cstdint>

namespace marrow
{
// Follows a MIDI clock: 24 clocks (0xF8) a quarter note, Start (0xFA),
// Continue (0xFB), Stop (0xFC) and Song Position Pointer (0xF2), each given
// at the frame it arrived on one running frame count, and says where the
// music is at any later frame as a TransportInput.
//
// Tempo. The clock frames are fitted with a straight line (least squares of
// frame against clock number) over the last `fitClocks` clocks (one 4/4
// bar), so a clock's jitter moves it by a small part of its own; a curve
// (a parabola's term) is added where the clocks bend more than their jitter
// explains, as a tempo ramp does. A tempo
// change shows as clocks that leave the line: when two clocks in a row lie
// more than four times the clocks' jitter (at least `changeFrames`) off it
// on the same side, the line is refitted from the last two clocks alone, so
// a step in tempo is followed at once and a ramp closely; after a start or a
// change the estimate settles within two beats. The jitter is measured from
// the last `jitterClocks` clocks' second differences (frame k+1 - 2 frame k
// + frame k-1), which a steady tempo and a ramp keep nearly constant: their
// spread (the median distance from their median, so that the one clock of a
// tempo step does not count) is the jitter's alone, whatever the line's lag;
// until enough clocks have come, no change is looked for. A gap of more than
// `gapClocks` clock periods starts the fit afresh (the previous tempo stays
// as a guess until the next clock).
//
// Position. The first clock after Start is the song's start; the first after
// Continue lies at the position the last Song Position Pointer gave (or
// where Stop left it). While rolling, the position at a frame is the fitted
// line's; what transportAt reports is kept continuous from one call to the
// next: a difference between the line and the previous report's course
// (jitter that the fit let through) is taken out over the next sixteenth by
// a slightly different tempo instead of a jump, so steps keep an even grid.
// Only a start, a locate or a difference beyond what the clocks' scatter
// explains (a new tempo, the first guess corrected) jumps. When
// no clock came for `stallClocks` periods the transport stands (rolling
// false) until the next clock.
//
// Everything is plain arithmetic on fixed-size members: no allocation, no
// lock, no system call. One thread (the audio thread) uses an instance.
class MidiClockFollower
{
public:
    static constexpr int clocksPerQuarter = 24;
    static constexpr int clocksPerSixteenth = 6;
    static constexpr int fitClocks = 4 * clocksPerQuarter;
    static constexpr int jitterClocks = 16;
    static constexpr double changeFrames = 2.0;
    static constexpr double gapClocks = 3.0;
    static constexpr double stallClocks = 2.0;

    // Forgets everything; `sampleRate` (frames a second) turns clock periods
    // into tempo.
    void prepare(double sampleRate) noexcept;

    // Takes one MIDI message that arrived at `frame` (frames never decrease
    // from one call to the next). Messages other than the five above are
    // ignored. Returns true when the transport started, stopped or jumped
    // at this frame: what transportAt says changed there.
    bool receive(std::int64_t frame, const std::uint8_t* data, int size) noexcept;

    // The transport at `frame` (not before the last message received), for
    // a block or the rest of one that starts there. `fallbackBpm` is the
    // tempo to assume before two clocks have come.
    TransportInput transportAt(std::int64_t frame, double fallbackBpm) noexcept;

    // The fitted tempo in quarter notes a minute (the straight line's, over
    // the clocks fitted), 0 before two clocks.
    double tempo() const noexcept;
    // Whether a clock came within `gapClocks` periods before `frame`.
    bool clockRunning(std::int64_t frame) const noexcept;

private:
    enum class Mode
    {
        stopped,
        armed, // Start or Continue came: rolling from the next clock
        rolling
    };

    void takeClock(std::int64_t frame) noexcept;
    void fit() noexcept;
    void measureJitter() noexcept;
    std::int64_t clockFrame(int back) const noexcept; // 0: the newest in the fit's ring
    double periodOr(double fallbackBpm) const noexcept;
    double clocksAfterNewest(std::int64_t frame, double framesPerClock) const noexcept;

    double rate = 48000.0;

    // The fit: the last clocks' frames (a ring), numbered by `serial`.
    std::array<std::int64_t, fitClocks> frames{};
    int count = 0;                                   // clocks in the ring
    int head = 0;                                    // where the next one goes
    std::int64_t serial = -1;                        // number of the newest clock
    std::int64_t lastFrame = 0;                      // its frame as it came
    double period = 0.0;                             // fitted frames a clock, 0 when unknown
    double anchorFrame = 0.0;                        // fitted frame of the newest clock
    double curvature = 0.0;                          // frames per clock squared, 0 for a straight line
    double meanPeriod = 0.0;                         // the straight line's frames a clock (the tempo shown)
    std::array<std::int64_t, jitterClocks> recent{}; // the last clocks' frames, a ring
    int recentCount = 0;
    double jitter = -1.0;          // the clocks' own jitter, frames (standard deviation); -1 before it is known
    double previousResidual = 0.0; // how far the last clock lay off the line before it

    // The transport: song position of clock `n` is n + songShift.
    Mode mode = Mode::stopped;
    std::int64_t songShift = 0;
    std::int64_t pendingPosition = 0; // clocks: where the next start goes, or where the music stands
    bool relocate = false;            // a Song Position Pointer while rolling, for the next clock
    bool stalled = false;             // the last report stood for a missing clock

    // The last report while rolling, kept continuous.
    bool reported = false;
    std::int64_t reportFrame = 0;
    double reportPosition = 0.0; // clocks
    double reportPeriod = 0.0;
};
} // namespace marrow
