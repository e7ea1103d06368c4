#include "sequencer/MidiClockFollower.h"

#include <algorithm>
#include <cmath>

namespace marrow
{
namespace
{
constexpr std::uint8_t clockByte = 0xF8;
constexpr std::uint8_t startByte = 0xFA;
constexpr std::uint8_t continueByte = 0xFB;
constexpr std::uint8_t stopByte = 0xFC;
constexpr std::uint8_t songPositionByte = 0xF2;

// The reported course takes a difference from the fitted line out over a
// sixteenth when it is no larger than the fit's own scatter allows (three
// times it, at least this many frames); a larger one is a new tempo or a
// first guess corrected, and the report jumps to the line.
constexpr double smoothFrames = 2.0;
// The tempo correction of that course, at most this part of the tempo.
constexpr double largestCorrection = 0.05;
// Clocks sent on whole frames carry this much jitter at least.
constexpr double roundingFrames = 0.3;

double validBpm(double bpm)
{
    return std::isfinite(bpm) && bpm > 0.0 ? bpm : 120.0;
}
} // namespace

void MidiClockFollower::prepare(double sampleRate) noexcept
{
    *this = MidiClockFollower{};
    rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
}

bool MidiClockFollower::receive(std::int64_t frame, const std::uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return false;

    switch (data[0])
    {
    case clockByte:
    {
        takeClock(frame);
        if (mode == Mode::armed || (mode == Mode::rolling && relocate))
        {
            mode = Mode::rolling;
            songShift = pendingPosition - serial;
            relocate = false;
            reported = false;
            stalled = false;
            return true;
        }
        if (mode == Mode::rolling && stalled)
        {
            stalled = false;
            reported = false;
            return true;
        }
        return false;
    }
    case startByte:
        mode = Mode::armed;
        pendingPosition = 0;
        relocate = false;
        reported = false;
        return true;
    case continueByte:
        if (mode != Mode::stopped)
            return false;
        mode = Mode::armed;
        reported = false;
        return true;
    case stopByte:
        if (mode == Mode::stopped)
            return false;
        if (mode == Mode::rolling)
            pendingPosition = serial + songShift + 1;
        mode = Mode::stopped;
        relocate = false;
        reported = false;
        return true;
    case songPositionByte:
    {
        if (size < 3 || (data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
            return false;
        const int sixteenths = data[1] | (data[2] << 7);
        pendingPosition = static_cast<std::int64_t>(sixteenths) * clocksPerSixteenth;
        if (mode == Mode::rolling)
            relocate = true;
        return mode != Mode::rolling;
    }
    default:
        return false;
    }
}

void MidiClockFollower::takeClock(std::int64_t frame) noexcept
{
    if (count > 0)
    {
        const auto gap = static_cast<double>(frame - lastFrame);
        if (gap <= 0.0 || (period > 0.0 && gap > gapClocks * period))
        {
            count = 0;
            recentCount = 0;
            jitter = -1.0;
        }
    }

    if (count >= 3 && period > 0.0 && jitter >= 0.0)
    {
        const double predicted = anchorFrame + period + curvature;
        const double residual = static_cast<double>(frame) - predicted;
        const double threshold = std::max(changeFrames, 4.0 * jitter);
        const bool off = std::abs(residual) > threshold;
        const bool previousOff = std::abs(previousResidual) > threshold;
        if (off && previousOff && (residual > 0.0) == (previousResidual > 0.0))
        {
            // A new tempo: only the previous clock belongs to it.
            count = 1;
            previousResidual = 0.0;
        }
        else
        {
            previousResidual = residual;
        }
    }
    else
    {
        previousResidual = 0.0;
    }

    recent[static_cast<std::size_t>((serial + 1) % jitterClocks)] = frame;
    recentCount = std::min(recentCount + 1, jitterClocks);
    frames[static_cast<std::size_t>(head)] = frame;
    head = (head + 1) % fitClocks;
    count = std::min(count + 1, fitClocks);
    ++serial;
    lastFrame = frame;
    fit();
    measureJitter();
}

std::int64_t MidiClockFollower::clockFrame(int back) const noexcept
{
    return frames[static_cast<std::size_t>((head - 1 - back + 2 * fitClocks) % fitClocks)];
}

// The spread of the second differences of the last clocks: for independent
// jitter of standard deviation j their own is j * sqrt(6), and their median
// distance from their median 0.6745 times that.
void MidiClockFollower::measureJitter() noexcept
{
    constexpr int enough = 8;
    if (recentCount < enough)
        return;
    const auto at = [this](std::int64_t number) { return recent[static_cast<std::size_t>(number % jitterClocks)]; };
    std::array<double, jitterClocks> seconds{};
    const int n = recentCount - 2;
    for (int i = 0; i < n; ++i)
    {
        const std::int64_t k = serial - i;
        seconds[static_cast<std::size_t>(i)] = static_cast<double>(at(k) - 2 * at(k - 1) + at(k - 2));
    }
    const auto median = [n](std::array<double, jitterClocks>& values) {
        const auto middle = values.begin() + n / 2;
        std::nth_element(values.begin(), middle, values.begin() + n);
        return *middle;
    };
    const double centre = median(seconds);
    for (int i = 0; i < n; ++i)
        seconds[static_cast<std::size_t>(i)] = std::abs(seconds[static_cast<std::size_t>(i)] - centre);
    jitter = median(seconds) / 0.6745 / std::sqrt(6.0);
}

// Least squares of frame against clock number x (0 for the newest clock,
// -1 for the one before, ...) in orthogonal polynomials: a straight line,
// plus a parabola's term when the clocks' jitter cannot explain it (a ramp).
void MidiClockFollower::fit() noexcept
{
    curvature = 0.0;
    if (count < 2)
    {
        anchorFrame = static_cast<double>(lastFrame);
        return;
    }

    const double n = static_cast<double>(count);
    const double centre = -(n - 1.0) / 2.0; // mean of x
    const double spread = (n * n - 1.0) / 12.0;
    double sumY = 0.0, linear = 0.0, square = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double y = static_cast<double>(clockFrame(i) - lastFrame);
        const double p1 = -static_cast<double>(i) - centre;
        sumY += y;
        linear += p1 * y;
        square += (p1 * p1 - spread) * y;
    }
    const double a0 = sumY / n;
    const double a1 = linear / (n * spread);
    if (!(a1 > 0.0))
    {
        count = 1;
        curvature = 0.0;
        anchorFrame = static_cast<double>(lastFrame);
        return;
    }

    // x = 0 lies -centre from the mean.
    meanPeriod = a1;
    period = a1;
    anchorFrame = static_cast<double>(lastFrame) + a0 - a1 * centre;
    if (count >= 4 && jitter >= 0.0)
    {
        const double squares = n * (n * n - 1.0) * (n * n - 4.0) / 180.0;
        const double a2 = square / squares;
        const double noise = std::max(jitter, roundingFrames) / std::sqrt(squares);
        if (std::abs(a2) > 6.0 * noise)
        {
            curvature = a2;
            period = a1 - 2.0 * a2 * centre;
            anchorFrame += a2 * (centre * centre - spread);
        }
    }
    if (!(period > 0.0))
    {
        period = a1;
        curvature = 0.0;
    }
}

// Clocks past the newest at `frame` by the fitted curve.
double MidiClockFollower::clocksAfterNewest(std::int64_t frame, double framesPerClock) const noexcept
{
    const double distance = static_cast<double>(frame) - anchorFrame;
    double x = distance / framesPerClock;
    for (int i = 0; i < 2 && curvature != 0.0; ++i)
    {
        const double slope = framesPerClock + curvature * x;
        if (slope > 0.0)
            x = distance / slope;
    }
    return x;
}

double MidiClockFollower::periodOr(double fallbackBpm) const noexcept
{
    if (period > 0.0)
        return period;
    return rate * 60.0 / (validBpm(fallbackBpm) * clocksPerQuarter);
}

TransportInput MidiClockFollower::transportAt(std::int64_t frame, double fallbackBpm) noexcept
{
    TransportInput input;
    input.source = SyncSource::midiClock;
    input.positionKnown = true;
    const double clockPeriod = periodOr(fallbackBpm);
    const auto bpmFor = [this](double framesPerClock) { return rate * 60.0 / (framesPerClock * clocksPerQuarter); };

    double position = static_cast<double>(pendingPosition);
    double coursePeriod = clockPeriod;
    if (mode == Mode::rolling)
    {
        const auto sinceClock = static_cast<double>(frame - lastFrame);
        const double newest = static_cast<double>(serial + songShift);
        if (sinceClock > stallClocks * clockPeriod)
        {
            // The clock has stopped coming: stand on the next clock's position.
            stalled = true;
            reported = false;
            position = newest + 1.0;
        }
        else
        {
            input.rolling = true;
            if (!reported)
            {
                // From a clock as it came: a start lands on its own clock.
                position = newest + sinceClock / clockPeriod;
            }
            else
            {
                const double ahead = clocksAfterNewest(frame, clockPeriod);
                const double line = newest + ahead;
                const double localPeriod = clockPeriod + 2.0 * curvature * ahead;
                if (localPeriod > 0.0)
                    coursePeriod = localPeriod;
                const double course = reportPosition + static_cast<double>(frame - reportFrame) / reportPeriod;
                const double difference = line - course;
                const double allowed = std::max(smoothFrames, 3.0 * jitter) / clockPeriod;
                if (std::abs(difference) <= allowed)
                {
                    position = course;
                    const double correction =
                        std::clamp(difference / clocksPerSixteenth, -largestCorrection, largestCorrection);
                    coursePeriod /= 1.0 + correction;
                }
                else
                {
                    position = line;
                }
            }
            reported = true;
            reportFrame = frame;
            reportPosition = position;
            reportPeriod = coursePeriod;
        }
    }

    input.ppq = position / clocksPerQuarter;
    input.bpm = bpmFor(coursePeriod);
    input.barStartPpq = std::floor(input.ppq / 4.0 + 1e-9) * 4.0;
    return input;
}

double MidiClockFollower::tempo() const noexcept
{
    return meanPeriod > 0.0 ? rate * 60.0 / (meanPeriod * clocksPerQuarter) : 0.0;
}

bool MidiClockFollower::clockRunning(std::int64_t frame) const noexcept
{
    if (serial < 0)
        return false;
    const double limit = period > 0.0 ? gapClocks * period : rate / 2.0;
    return static_cast<double>(frame - lastFrame) <= limit;
}
} // namespace marrow
