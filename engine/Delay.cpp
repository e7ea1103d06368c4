#include "engine/Delay.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace marrow
{
namespace
{
constexpr DelaySettings initialSettings{7.0f, 120.0f, 0.35f, 0.4f, 150.0f, 0.8f};

// Beats per division, in the order of the `dly_time` options.
constexpr std::array<float, delayDivisionCount> divisionBeats{
    0.125f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.375f, 0.5f,         2.0f / 3.0f, 0.75f,
    1.0f,   4.0f / 3.0f, 1.5f,  2.0f,        3.0f,   1.0f / 24.0f, 0.0625f,     1.0f / 12.0f};

constexpr float minimumTempo = 20.0f;
constexpr float fallbackTempo = 120.0f;

// One-pole glide of the delay length: a time constant of about 1250 frames.
constexpr float lengthSmoothing = 0.0008f;
// Feedback states this small are flushed to zero so that the tail ends.
constexpr float flushLevel = 1e-20f;

// The lines store their signal in steps of 1/2048 (truncated toward zero),
// which gives the repeats their grain and lets them fall exactly silent.
inline float quantise(float v) noexcept
{
    return std::trunc(v * 2048.0f) / 2048.0f;
}

inline int32_t nextIndex(int32_t index) noexcept
{
    return index + 1 < delayLineLength ? index + 1 : 0;
}

// The read position `length` frames behind the write index, wrapped into the
// line. A position that rounds up to the line length reads frame 0.
inline float readPosition(int32_t writeIndex, float length) noexcept
{
    float r = static_cast<float>(writeIndex) - length;
    while (r < 0.0f)
        r += static_cast<float>(delayLineLength);
    return r < static_cast<float>(delayLineLength) ? r : 0.0f;
}

// Linear interpolation at a read position 0 <= r < line length; after the
// last frame the line wraps to its first.
inline float readLine(const float (&line)[delayLineLength], float r) noexcept
{
    const auto i = static_cast<int32_t>(r);
    const float a = line[i];
    const float b = line[i + 1 < delayLineLength ? i + 1 : 0];
    return a + (r - static_cast<float>(i)) * (b - a);
}

// The feedback path's low-pass: brighter as `dly_tone` rises.
inline float followFeedback(float state, float target, float coefficient) noexcept
{
    state += coefficient * (target - state);
    return std::fabs(state) < flushLevel ? 0.0f : state;
}
} // namespace

float delayDivisionBeats(int index) noexcept
{
    return divisionBeats[static_cast<size_t>(std::clamp(index, 0, delayDivisionCount - 1))];
}

void initDelay(Delay& delay, float sampleRate) noexcept
{
    delay.settings = initialSettings;
    std::fill(std::begin(delay.left), std::end(delay.left), 0.0f);
    std::fill(std::begin(delay.right), std::end(delay.right), 0.0f);
    delay.writeIndex = 0;
    delay.idle = delayLineLength;
    delay.leftState = delay.rightState = 0.0f;
    clearBiquad(delay.inputHighPass);
    redesignDelayFilter(delay, sampleRate);
    updateDelayTime(delay, sampleRate);
    delay.smoothedLength = delay.timeMs * 0.001f * sampleRate;
}

void updateDelayTime(Delay& delay, float sampleRate) noexcept
{
    const float rounded = delay.settings.time + 0.5f;
    // Compared before converting so that NaN and huge values cannot overflow.
    const int index = rounded >= static_cast<float>(delayDivisionCount - 1) ? delayDivisionCount - 1
                      : rounded >= 0.0f                                     ? static_cast<int>(rounded)
                                                                            : 0;
    const float tempo = delay.settings.bpm > minimumTempo ? delay.settings.bpm : fallbackTempo;
    const float longest = static_cast<float>(delayMaxFrames) / sampleRate * 1000.0f;
    delay.timeMs = std::min(divisionBeats[static_cast<size_t>(index)] * 60000.0f / tempo, longest);
}

void redesignDelayFilter(Delay& delay, float sampleRate) noexcept
{
    designHighPass(delay.inputHighPass, delay.settings.hpf, sampleRate);
}

void clearDelayRight(Delay& delay) noexcept
{
    std::fill(std::begin(delay.right), std::end(delay.right), 0.0f);
    delay.rightState = 0.0f;
}

void processDelay(Delay& delay, float input, bool pingPong, bool stereo, float& left, float& right,
                  float sampleRate) noexcept
{
    processDelayBlock(delay, &input, pingPong, stereo, &left, &right, 1, sampleRate);
}

void processDelayBlock(Delay& delay, const float* input, bool pingPong, bool stereo, float* left, float* right, int n,
                       float sampleRate) noexcept
{
    // The length glides towards its target every frame, so a change of time or
    // tempo bends the repeats instead of jumping.
    const float target = delay.timeMs * 0.001f * sampleRate;
    float smoothed = delay.smoothedLength;
    int32_t w = delay.writeIndex;

    if (!pingPong && delay.idle >= delayLineLength && std::all_of(input, input + n, [](float x) { return x == 0.0f; }))
    {
        // Idle for the whole block: only the glide and the write index move.
        // Once a step leaves the length where it was, every later step does
        // too.
        for (int i = 0; i < n; ++i)
        {
            const float next = smoothed + (target - smoothed) * lengthSmoothing;
            if (next == smoothed)
                break;
            smoothed = next;
        }
        delay.smoothedLength = smoothed;
        delay.writeIndex = static_cast<int32_t>((w + n) % delayLineLength);
        return;
    }

    const float feedback = delay.settings.feedback;
    const float toneCoefficient = 0.6f * delay.settings.tone + 0.06f;
    const float level = delay.settings.level;
    Biquad hp = delay.inputHighPass;
    float leftState = delay.leftState;
    float rightState = delay.rightState;
    int32_t idle = delay.idle;
    for (int i = 0; i < n; ++i)
    {
        smoothed += (target - smoothed) * lengthSmoothing;
        const float x = input[i];
        if (!pingPong && x == 0.0f && idle >= delayLineLength)
        {
            w = nextIndex(w);
            continue;
        }

        const float h = hp.b0 * x + hp.b1 * hp.x1 + hp.b2 * hp.x2 - hp.a1 * hp.y1 - hp.a2 * hp.y2;
        hp.x2 = hp.x1;
        hp.x1 = x;
        hp.y2 = hp.y1;
        hp.y1 = h;
        const float r = readPosition(w, smoothed);

        if (!pingPong)
        {
            const float a = readLine(delay.left, r);
            leftState = followFeedback(leftState, a * feedback, toneCoefficient);
            const float written = quantise(h + leftState);
            delay.left[w] = written;
            left[i] += a * level;
            if (stereo)
                right[i] += a * level;

            const bool silent = x == 0.0f && written == 0.0f && hp.x1 == 0.0f && hp.x2 == 0.0f && hp.y1 == 0.0f
                                && hp.y2 == 0.0f && leftState == 0.0f;
            if (!silent)
                idle = 0;
            else if (idle < delayLineLength)
                ++idle;
        }
        else
        {
            // The input enters the left line only; every repeat crosses sides.
            const float a = readLine(delay.left, r);
            const float b = readLine(delay.right, r);
            leftState = followFeedback(leftState, a * feedback, toneCoefficient);
            rightState = followFeedback(rightState, b * feedback, toneCoefficient);
            delay.left[w] = quantise(h + rightState);
            delay.right[w] = quantise(leftState);
            left[i] += a * level;
            right[i] += b * level;
            idle = 0;
        }
        w = nextIndex(w);
    }
    delay.smoothedLength = smoothed;
    delay.writeIndex = w;
    delay.inputHighPass = hp;
    delay.leftState = leftState;
    delay.rightState = rightState;
    delay.idle = idle;
}
} // namespace marrow
