#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

// A seeded stream of status events ("tick") at 60 per second, for measuring
// how busy they make the page: every lane moving at its own length, hits,
// peaks up to 1.1, two parameters changing every event and the fill state
// cycling through none, pending and playing. The same stream every time.
class SyntheticTicks : private juce::Timer
{
public:
    using Emit = std::function<void(const juce::var& payload)>;
    using Done = std::function<void(const juce::var& lastPayload)>;

    // Sends `count` events, one every 16 ms, then calls `done` with the last one.
    void start(int count, Emit emitTo, Done whenDone)
    {
        emit = std::move(emitTo);
        done = std::move(whenDone);
        remaining = count;
        tick = 0;
        random = 0x2545f491u;
        startTimer(16);
    }

private:
    static constexpr std::array<int, 11> lengths{16, 12, 64, 7, 16, 32, 16, 16, 48, 5, 64};

    void timerCallback() override
    {
        if (remaining-- <= 0)
        {
            stopTimer();
            if (done)
                done(last);
            return;
        }
        last = payload(tick++);
        emit(last);
    }

    // Steps advance every 7 or 8 events (15 events per two steps), each lane
    // a little out of phase with the next.
    static int stepAt(std::int64_t k, int lane) { return static_cast<int>((2 * k + lane) / 15); }

    double nextRandom()
    {
        random = random * 1664525u + 1013904223u;
        return static_cast<double>(random >> 8) / static_cast<double>(1u << 24);
    }

    juce::var payload(std::int64_t k)
    {
        auto* object = new juce::DynamicObject();
        juce::Array<juce::var> pos;
        int hits = 0;
        for (int lane = 0; lane < 11; ++lane)
        {
            const int step = stepAt(k, lane);
            const int position = step % lengths[static_cast<std::size_t>(lane)];
            pos.add(position);
            if (k > 0 && step != stepAt(k - 1, lane) && (position + lane) % 3 != 0)
                hits |= 1 << lane;
        }
        const int fill = static_cast<int>((k / 120) % 3);
        auto* params = new juce::DynamicObject();
        params->setProperty("bd_c_tune", 0.5 + 0.4 * std::sin(static_cast<double>(k) / 20.0));
        params->setProperty("volume", 0.35 + 0.1 * std::cos(static_cast<double>(k) / 33.0));
        object->setProperty("pos", pos);
        object->setProperty("playing", true);
        object->setProperty("fill", fill);
        object->setProperty("fpos", fill == 2 ? static_cast<int>((k / 8) % 16) : -1);
        object->setProperty("host", false);
        object->setProperty("bpm", 120.0);
        object->setProperty("peak", 1.1 * nextRandom());
        object->setProperty("hits", hits);
        object->setProperty("params", juce::var(params));
        return juce::var(object);
    }

    Emit emit;
    Done done;
    juce::var last;
    int remaining = 0;
    std::int64_t tick = 0;
    std::uint32_t random = 0;
};
