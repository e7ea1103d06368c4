#include "engine/Delay.h"

#include <algorithm>
#include <array>

namespace marrow
{
namespace
{
constexpr DelaySettings initialSettings{7.0f, 120.0f, 0.35f, 0.4f, 150.0f, 0.8f};

// Beats per division, in the order of the `dly_time` options.
constexpr std::array<float, delayDivisionCount> divisionBeats{
    0.125f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f,
    1.0f, 4.0f / 3.0f, 1.5f, 2.0f, 3.0f, 1.0f / 24.0f, 0.0625f, 1.0f / 12.0f};

constexpr float minimumTempo = 20.0f;
constexpr float fallbackTempo = 120.0f;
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
                      : rounded >= 0.0f                                       ? static_cast<int>(rounded)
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
    // The delay lines are not in yet: nothing is added.
}
} // namespace marrow
