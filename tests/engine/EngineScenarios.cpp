/*
 * Turns a fixed list of timed event scripts into float streams that tests can compare bit for bit,
 * and condenses such a stream into a fingerprint. The list is built once and shared; each render
 * starts from a fresh engine with the same generated recordings. renderEngineScenario sorts a copy
 * of the events by frame, applies those that are due, then renders up to the next event or the
 * call limit. Renderer makes the call that suits the output kind and appends the result frame by
 * frame, so the stream's layout does not depend on how the calls are cut.
 */
#include "EngineScenarios.h"

#include "engine/BlockRenderer.h"
#include "engine/SoundEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace marrow
{
namespace
{
// Decides how many values a frame adds to the stream: two for stereo, one for mono, thirteen for
// separate, and two plus one per flagged slot for block.
enum class Output
{
    stereo,   // SoundEngine::render, left and right
    mono,     // SoundEngine::render without a right line
    separate, // stereo plus the slot buffer, with a separate-output mask
    block,    // renderEngineBlock at a device rate, stereo
};

enum class Action
{
    hit,      // trigger(slot, velocity, gain)
    retune,   // retuneTom(slot, velocity as semitones)
    physical, // setParameter(key, value)
    position, // setParameterPosition(key, value)
};

// One engine call, due before the given output frame is rendered. The helpers below fill it by
// position, so reordering the members would silently change what they mean.
struct Event
{
    int frame;
    Action action;
    int slot = 0;
    int velocity = 0;
    float value = 0.0f; // the gain of a hit, or the parameter value
    std::string key{};
};

// Also filled by position, often with the later members left at their defaults, so new members
// belong at the end.
struct Scenario
{
    std::string name;
    Output output = Output::stereo;
    int frames = 0;
    // The longest render call; a call is shorter when an event or the end of the scenario comes
    // first. A positive callLimit argument to renderEngineScenario replaces it.
    int callLimit = 512;
    // Bit k stands for slot k, so 0x180 flags slots 7 and 8.
    int separateMask = 0;        // separate and block outputs
    double deviceRate = 44100.0; // block output
    float engineRate = 44100.0f;
    std::vector<Event> events{};
};

Event hit(int frame, int slot, int velocity = 127, float gain = 1.0f)
{
    return {frame, Action::hit, slot, velocity, gain};
}

// The semitones travel in the velocity field and may be negative.
Event retune(int frame, int slot, int semitones)
{
    return {frame, Action::retune, slot, semitones};
}

Event set(int frame, std::string key, float value)
{
    return {frame, Action::physical, 0, 0, value, std::move(key)};
}

Event position(int frame, std::string key, float value)
{
    return {frame, Action::position, 0, 0, value, std::move(key)};
}

// Indexed by slot number, so the order must match the engine's slots. A prefix plus a suffix makes
// a parameter key: slot 2 and "pan" give "lt_c_pan".
constexpr std::array<const char*, SoundEngine::slotCount> slotPrefixes{
    "bd_c_", "sd_c_", "lt_c_", "mt_c_", "ht_c_", "rs_", "hc_", "ohh_", "chh_", "rc_", "cr_"};

// Four deterministic recordings for the players: decaying noise with a slow
// partial, of different lengths (all shorter than the longest decays, so
// hits outlive their samples).
struct Recordings
{
    Recordings()
    {
        // The start value must not be zero, since the xorshift steps below would then yield zero
        // forever. The state runs on from one recording to the next, so they differ in content as
        // well as length.
        uint32_t state = 0x2545F491u;
        for (int player = 0; player < samplePlayerCount; ++player)
        {
            auto& data = samples[static_cast<size_t>(player)];
            // The lengths are 9000, 16000, 23000 and 30000 samples.
            data.resize(static_cast<size_t>(9000 + 7000 * player));
            float level = 0.9f;
            float partial = 0.0f;
            for (auto& value : data)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Keeping the top 24 bits lets the integer fit a float exactly; the scaling then
                // maps it to -1 up to just below 1.
                const float white = static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
                // A one-pole low-pass of the same noise, which makes the slow partial.
                partial = partial * 0.97f + white * 0.03f;
                value = level * (0.8f * white + 2.5f * partial);
                // The level falls by a factor of e in about 6670 samples. The shortest recording
                // therefore ends at a level of about 0.23, not in silence.
                level *= 0.99985f;
            }
        }
    }

    std::array<std::vector<float>, samplePlayerCount> samples;
};

// The hits go to the end of the list, so settings added earlier for the same frame are applied
// before them.
void addEverySlot(std::vector<Event>& events, int frame, int velocity = 127)
{
    for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
        events.push_back(hit(frame, slot, velocity));
}

void addSends(std::vector<Event>& events, float reverb, float delay)
{
    for (const char* prefix : slotPrefixes)
    {
        events.push_back(position(0, std::string(prefix) + "rev", reverb));
        events.push_back(position(0, std::string(prefix) + "dly", delay));
    }
}

// A dense pattern over `bars` bars of sixteenths at 120 beats per minute on
// every slot, with velocities, accents, tom retunes, pans, sends, and sound
// changes while voices ring.
std::vector<Event> busyKit(int bars)
{
    std::vector<Event> events;
    addSends(events, 60.0f, 45.0f);
    const float pans[SoundEngine::slotCount] = {64, 70, 20, 64, 110, 40, 90, 0, 127, 100, 30};
    for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
        events.push_back(position(0, std::string(slotPrefixes[static_cast<size_t>(slot)]) + "pan", pans[slot]));
    events.push_back(position(0, "dly_pp", 1.0f));
    events.push_back(position(0, "dly_fdbk", 90.0f));
    events.push_back(position(0, "rev_decay", 100.0f));
    events.push_back(position(0, "master_comp", 70.0f));
    events.push_back(position(0, "sd_c_snappy", 100.0f));
    events.push_back(position(0, "lt_c_attack", 90.0f));

    // Which sixteenths each slot plays, as 16-bit masks (bit 0 first).
    const uint16_t rhythm[SoundEngine::slotCount] = {0x1111, 0x1010, 0x8200, 0x0820, 0x2008, 0x4444,
                                                     0x1000, 0x4040, 0xBFBF, 0x00F0, 0x0001};
    // At 44100 Hz a sixteenth at 120 beats per minute lasts 44100 * 60 / 120 / 4 = 5512.5 frames;
    // the half frame is dropped.
    const int sixteenth = 5512; // frames, about 120 beats per minute
    for (int step = 0; step < bars * 16; ++step)
    {
        // Odd steps come 900 frames late, so step 3 falls at 3 * 5512 + 900 = 17436.
        const int frame = step * sixteenth + (step % 2 == 1 ? 900 : 0); // swing
        for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
        {
            // The mask repeats every bar. 0x1010 has bits 4 and 12 set, so slot 1 plays on those
            // two steps of each bar.
            if (((rhythm[slot] >> (step % 16)) & 1) == 0)
                continue;
            // Velocities stay within 40 to 127. Step 4 on slot 1 gives 40 + (148 + 11) % 88 = 111,
            // and since 4 + 1 is divisible by 5 that hit is also accented.
            const int velocity = 40 + (step * 37 + slot * 11) % 88;
            const bool accented = (step + slot) % 5 == 0;
            events.push_back(hit(frame, slot, velocity, accented ? 1.6f : 1.0f));
            // The retune is added after its hit and shares its frame, so it reaches the tom once
            // the hit has been triggered. It ranges from -3 to 3 semitones: step 9 gives 9 % 7 - 3
            // = -1.
            if (isTomSlot(slot))
                events.push_back(retune(frame, slot, (step % 7) - 3));
        }
        // Step 20 falls at frame 110240, so only a render longer than that reaches these changes.
        if (step == 20)
        {
            events.push_back(position(frame, "sd_c_tune", 100.0f));
            events.push_back(position(frame, "hc_tune", 20.0f));
            events.push_back(position(frame, "rs_tune", 90.0f));
            events.push_back(position(frame, "rev_hpf", 80.0f));
            events.push_back(position(frame, "dly_hpf", 10.0f));
        }
        if (step == 37)
        {
            events.push_back(position(frame, "bd_c_decay", 30.0f));
            events.push_back(position(frame, "ohh_decay", 120.0f));
            events.push_back(position(frame, "dly_time", 5.0f));
            events.push_back(set(frame, "dly_bpm", 97.0f));
            events.push_back(position(frame, "lt_c_drive", 110.0f));
        }
    }
    return events;
}

// The reference test pairs this list with the stored fingerprints by index and checks the names,
// so an inserted, moved or renamed scenario needs the same change there. Tests also look up some
// scenarios by name, and two of those names choose a looser error limit. Within a scenario, events
// on the same frame run in the order they are listed.
std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> list;

    list.push_back({"bass drum",
                    Output::stereo,
                    90000,
                    512,
                    0,
                    44100.0,
                    44100.0f,
                    {hit(0, 0), hit(30000, 0, 90, 2.0f), hit(30700, 0, 127)}});
    // The settings at frame 0 stand before the first hit, and those at 9000 before the hit there,
    // so each hit starts with its new sound. The hit at 500 follows the first closely and uses
    // unchanged settings.
    list.push_back({"bass drum settings",
                    Output::stereo,
                    70000,
                    300,
                    0,
                    44100.0,
                    44100.0f,
                    {position(0, "bd_c_tune", 100.0f), position(0, "bd_c_sweep_depth", 80.0f),
                     position(0, "bd_c_pitch_mod", 90.0f), position(0, "bd_c_attack", 127.0f),
                     position(0, "bd_c_decay", 40.0f), position(0, "bd_c_drive", 70.0f), hit(0, 0), hit(500, 0, 100),
                     position(9000, "bd_c_click_tone", 100.0f), position(9000, "bd_c_pitch_mod", 0.0f), hit(9000, 0)}});
    list.push_back({"snare", Output::stereo, 60000, 512, 0, 44100.0, 44100.0f, {hit(0, 1), hit(15000, 1, 100, 2.5f)}});
    // The changes at 4000, 4100 and 21000 come without a hit, so they reach a voice that was
    // triggered earlier.
    list.push_back(
        {"snare settings",
         Output::stereo,
         60000,
         128,
         0,
         44100.0,
         44100.0f,
         {position(0, "sd_c_tune", 20.0f), position(0, "sd_c_snappy", 127.0f), position(0, "sd_c_noise_decay", 10.0f),
          set(0, "sd_c_noise_hp", 500.0f), position(0, "sd_c_click_tone", 30.0f), hit(0, 1),
          set(4000, "sd_c_osc2_mix", 0.9f), set(4000, "sd_c_tune2", 700.0f), set(4100, "sd_c_noise_decay", 0.0f),
          set(20000, "sd_c_noise_hp", 995.0f), hit(20000, 1, 127), set(21000, "sd_c_snappy", 0.0f)}});
    // Each retune follows a hit of the same tom on the same frame. The shifts of -60 and 60
    // semitones are five octaves either way, far beyond the few semitones of the busy kit.
    list.push_back({"toms with retunes",
                    Output::stereo,
                    90000,
                    512,
                    0,
                    44100.0,
                    44100.0f,
                    {hit(0, 2), hit(1000, 3), hit(2000, 4), hit(5000, 2), retune(5000, 2, -7), hit(9000, 3, 80),
                     retune(9000, 3, 5), hit(12000, 4), retune(12000, 4, -60), position(20000, "mt_c_decay", 20.0f),
                     position(20000, "mt_c_attack", 127.0f), hit(20000, 3), hit(40000, 4), retune(40000, 4, 60),
                     hit(41000, 2), retune(41000, 2, 12)}});
    list.push_back({"rim shot",
                    Output::stereo,
                    16000,
                    512,
                    0,
                    44100.0,
                    44100.0f,
                    {hit(0, 5), position(3000, "rs_tune", 110.0f), position(3000, "rs_noise", 127.0f), hit(3000, 5, 64),
                     set(9000, "rs_res", 3.0f), set(9000, "rs_tune2", 900.0f), hit(9000, 5)}});
    // The last two hits are only 300 frames apart, so the clap is triggered again early in its
    // course.
    list.push_back({"clap",
                    Output::stereo,
                    50000,
                    512,
                    0,
                    44100.0,
                    44100.0f,
                    {hit(0, 6), position(20000, "hc_spread", 127.0f), position(20000, "hc_tail", 127.0f),
                     position(20000, "hc_tune", 0.0f), hit(20000, 6, 90), hit(20300, 6, 127)}});
    list.push_back({"hats with choke",
                    Output::stereo,
                    60000,
                    512,
                    0,
                    44100.0,
                    44100.0f,
                    {position(0, "ohh_pitch", 80.0f), hit(0, 7), hit(6000, 8), hit(9000, 7, 100), hit(9100, 8, 60),
                     hit(30000, 7), position(30000, "chh_drive", 0.0f), hit(45000, 8)}});
    // Repeats the first four hits of the scenario above with hat_choke at 0.
    list.push_back({"hats without choke",
                    Output::stereo,
                    40000,
                    512,
                    0,
                    44100.0,
                    44100.0f,
                    {position(0, "hat_choke", 0.0f), hit(0, 7), hit(6000, 8), hit(9000, 7, 100), hit(9100, 8, 60)}});
    list.push_back({"ride and crash",
                    Output::stereo,
                    90000,
                    512,
                    0,
                    44100.0,
                    44100.0f,
                    {position(0, "rc_pitch", 40.0f), position(0, "cr_pitch", 100.0f), set(0, "rc_drive", 0.2f),
                     hit(0, 9), hit(100, 10), set(50000, "cr_pitch", 0.0f), hit(50000, 10, 70)}});

    // Every Shaper type in every voice, with drives below and above 1; the
    // separate outputs carry each voice on its own.
    const float drives[SoundEngine::slotCount] = {0, 90, 30, 64, 127, 90, 10, 0, 127, 50, 100};
    for (int type = 0; type <= 6; ++type)
    {
        Scenario s{"shaper type " + std::to_string(type), Output::separate, 30000, 512, 0x7FF};
        for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
        {
            const std::string prefix = slotPrefixes[static_cast<size_t>(slot)];
            s.events.push_back(position(0, prefix + "dist_type", static_cast<float>(type)));
            // Slot 5 names this setting "rs_saturation", while the other slots use "drive".
            s.events.push_back(position(0, prefix + (slot == 5 ? "saturation" : "drive"), drives[slot]));
        }
        addEverySlot(s.events, 0);
        addEverySlot(s.events, 12000, 90);
        list.push_back(std::move(s));
    }

    // The master distortion in each of its types, at two drives.
    for (int dist = 1; dist <= 7; ++dist)
    {
        Scenario s{"master distortion " + std::to_string(dist), Output::stereo, 24000, 512};
        // The first drive position grows with the type, from 30 for type 1 to 90 for type 7; at
        // frame 12000 every type moves to 120.
        s.events = {position(0, "master_dist", static_cast<float>(dist)),
                    position(0, "master_drive", 20.0f + 10.0f * static_cast<float>(dist)),
                    position(0, "bd_c_pan", 10.0f),
                    hit(0, 0),
                    hit(0, 1),
                    hit(100, 8),
                    hit(200, 10),
                    position(12000, "master_drive", 120.0f),
                    hit(12000, 6)};
        list.push_back(std::move(s));
    }

    {
        Scenario s{"compressor", Output::stereo, 60000, 512};
        s.events = {position(0, "master_comp", 127.0f), position(0, "volume", 100.0f)};
        addEverySlot(s.events, 0);
        // The amount drops to 0 between two rounds of hits and returns to 64 before the last, so
        // the change itself is rendered as well as the settled states.
        s.events.push_back(position(20000, "master_comp", 0.0f));
        addEverySlot(s.events, 25000, 70);
        s.events.push_back(position(30000, "master_comp", 64.0f));
        addEverySlot(s.events, 40000, 127);
        list.push_back(std::move(s));
    }

    {
        Scenario s{"delay", Output::stereo, 130000, 512};
        s.events = {position(0, "sd_c_dly", 127.0f),
                    position(0, "rs_dly", 90.0f),
                    position(0, "dly_time", 8.0f),
                    position(0, "dly_fdbk", 100.0f),
                    position(0, "dly_tone", 40.0f),
                    hit(0, 1),
                    hit(8000, 5),
                    set(40000, "dly_bpm", 90.0f),
                    position(60000, "dly_hpf", 100.0f),
                    hit(60000, 5),
                    position(80000, "dly_time", 3.0f),
                    position(80000, "dly_level", 127.0f),
                    hit(80000, 1)};
        list.push_back(std::move(s));
    }
    {
        Scenario s{"delay ping-pong", Output::stereo, 110000, 700};
        // Ping-pong is switched off at 70000 and on again at 85000, long after the first hits, so
        // the switch acts on whatever the delay still holds.
        s.events = {position(0, "dly_pp", 1.0f),
                    position(0, "hc_dly", 127.0f),
                    position(0, "ohh_dly", 80.0f),
                    position(0, "dly_fdbk", 127.0f),
                    position(0, "dly_tone", 127.0f),
                    position(0, "dly_time", 5.0f),
                    hit(0, 6),
                    hit(3000, 7),
                    position(70000, "dly_pp", 0.0f),
                    position(85000, "dly_pp", 1.0f),
                    hit(85000, 6),
                    set(90000, "dly_bpm", 10.0f),
                    position(95000, "dly_time", 15.0f)};
        list.push_back(std::move(s));
    }
    {
        Scenario s{"delay mono", Output::mono, 70000, 512};
        // Ping-pong is requested here, but prepareMix turns it off when there is no right output,
        // so this covers the mono path with the setting on.
        s.events = {position(0, "dly_pp", 1.0f),
                    position(0, "bd_c_dly", 127.0f),
                    position(0, "cr_dly", 60.0f),
                    position(0, "dly_time", 2.0f),
                    hit(0, 0),
                    hit(0, 10)};
        list.push_back(std::move(s));
    }
    {
        Scenario s{"reverb", Output::stereo, 110000, 512};
        s.events = {position(0, "sd_c_rev", 127.0f),
                    position(0, "hc_rev", 100.0f),
                    position(0, "rc_rev", 60.0f),
                    position(0, "rev_decay", 127.0f),
                    hit(0, 1),
                    hit(2000, 6),
                    hit(4000, 9),
                    position(20000, "rev_hpf", 127.0f),
                    position(30000, "rev_tone", 0.0f),
                    position(40000, "rev_level", 127.0f),
                    hit(40000, 1),
                    position(60000, "rev_decay", 0.0f)};
        list.push_back(std::move(s));
    }
    {
        Scenario s{"reverb mono", Output::mono, 50000, 512};
        s.events = {position(0, "lt_c_rev", 127.0f), position(0, "chh_rev", 127.0f), hit(0, 2), hit(0, 8)};
        list.push_back(std::move(s));
    }
    {
        // Both effects ring out and fall idle, then wake with the next hit.
        Scenario s{"effects fall idle and wake", Output::stereo, 300000, 4096};
        // The second hit comes 280000 frames after the first, about 6.3 seconds at 44100 Hz, which
        // leaves 20000 frames to render the effects after waking.
        s.events = {position(0, "rs_rev", 127.0f), position(0, "rs_dly", 127.0f), position(0, "dly_fdbk", 60.0f),
                    hit(0, 5), hit(280000, 5)};
        list.push_back(std::move(s));
    }

    list.push_back({"busy kit", Output::stereo, 200000, 512, 0, 44100.0, 44100.0f, busyKit(3)});
    list.push_back({"busy kit mono", Output::mono, 100000, 333, 0, 44100.0, 44100.0f, busyKit(2)});
    // Mask 0x10B takes slots 0, 1, 3 and 8 out of the mix; the remaining slots stay in left and
    // right.
    list.push_back({"busy kit separate outputs", Output::separate, 100000, 256, 0x10B, 44100.0, 44100.0f, busyKit(2)});
    list.push_back({"block renderer 44100", Output::block, 100000, 333, 0x180, 44100.0, 44100.0f, busyKit(2)});
    list.push_back({"block renderer 48000", Output::block, 100000, 64, 0x004, 48000.0, 44100.0f, busyKit(2)});
    // Event frames count output frames, which here run at the device rate. The same pattern
    // therefore spans less than half the time it takes at 44100 Hz.
    list.push_back({"block renderer 96000", Output::block, 100000, 1000, 0, 96000.0, 44100.0f, busyKit(1)});

    {
        // Here the engine itself runs at 48000 Hz. The device rate before it has no effect on
        // stereo output, which does not go through the block renderer.
        Scenario s{"engine at 48000", Output::stereo, 60000, 512, 0, 44100.0, 48000.0f};
        addSends(s.events, 40.0f, 40.0f);
        addEverySlot(s.events, 0);
        addEverySlot(s.events, 30000, 64);
        list.push_back(std::move(s));
    }
    {
        Scenario s{"velocity and accent", Output::stereo, 40000, 512};
        s.events = {hit(0, 0, 0),
                    hit(2000, 1, 1),
                    hit(4000, 2, 64, 2.0f),
                    position(6000, "vel_depth", 40.0f),
                    hit(6000, 3, 20),
                    set(8000, "accent", 3.0f),
                    hit(8000, 6, 127, 1.5f),
                    hit(10000, 9, 90),
                    hit(12000, 5, 127, 0.0f)};
        list.push_back(std::move(s));
    }
    {
        // Settings at and beyond the ends of their ranges.
        Scenario s{"extreme settings", Output::stereo, 40000, 512};
        s.events = {set(0, "hc_tune", 30000.0f),     set(0, "rs_tune", 0.0f),    set(0, "sd_c_decay", 0.0f),
                    set(0, "ohh_decay", 0.0f),       set(0, "cr_pitch", 8.0f),   set(0, "rc_pitch", 0.0f),
                    set(0, "lt_c_sweep_time", 0.0f), set(0, "mt_c_tune", 0.0f),  set(0, "ht_c_tune", 20000.0f),
                    set(0, "bd_c_tune", 100.0f),     set(0, "chh_drive", 40.0f), set(0, "hc_spread", 0.0f),
                    set(0, "dly_time", 40.0f),       set(0, "dly_bpm", 400.0f),  position(0, "hc_dly", 127.0f),
                    position(0, "volume", 127.0f)};
        addEverySlot(s.events, 0);
        // An event on frame 1 forces a render call of a single frame, and every voice is triggered
        // again right after its first output.
        addEverySlot(s.events, 1);
        addEverySlot(s.events, 20000);
        list.push_back(std::move(s));
    }
    return list;
}

// Built on the first call and never changed afterwards, so references and names taken from it stay
// valid until the program ends.
const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> list = makeScenarios();
    return list;
}

void apply(SoundEngine& engine, const Event& event)
{
    switch (event.action)
    {
    case Action::hit:
        SoundEngine::trigger(engine, event.slot, event.velocity, event.value);
        break;
    case Action::retune:
        SoundEngine::retuneTom(engine, event.slot, event.velocity);
        break;
    case Action::physical:
        SoundEngine::setParameter(engine, event.key, event.value);
        break;
    case Action::position:
        SoundEngine::setParameterPosition(engine, event.key, event.value);
        break;
    }
}

// Counts slots 0 to 10 only, the same bits that Renderer checks when it appends the flagged slots.
int flaggedCount(int mask)
{
    int count = 0;
    for (int k = 0; k < SoundEngine::slotCount; ++k)
        count += (mask >> k) & 1;
    return count;
}

// Renders `frames` frames of the scenario's output kind and appends them.
struct Renderer
{
    // The renderer only refers to these three, so they must outlive it. The buffers below are
    // members so that their storage can be reused from call to call.
    const Scenario& scenario;
    SoundEngine& engine;
    BlockRenderer& block;
    std::vector<float> left, right, slots;
    std::vector<std::vector<float>> separate;

    // Values are interleaved per frame: left, then right unless mono, then the slots in ascending
    // order. Appending whole buffers instead would make the stream depend on the call lengths, and
    // the test that cuts the calls differently would fail.
    void render(int frames, std::vector<float>& out)
    {
        left.assign(static_cast<size_t>(frames), 0.0f);
        right.assign(static_cast<size_t>(frames), 0.0f);
        const int mask = scenario.separateMask;
        switch (scenario.output)
        {
        case Output::stereo:
            SoundEngine::render(engine, left.data(), right.data(), nullptr, 0, frames);
            break;
        case Output::mono:
            SoundEngine::render(engine, left.data(), nullptr, nullptr, 0, frames);
            break;
        case Output::separate:
            // A slot value the engine leaves unwritten stays at -7 and shows up in the stream,
            // where silence would hide it.
            slots.assign(static_cast<size_t>(frames) * SoundEngine::slotCount, -7.0f);
            SoundEngine::render(engine, left.data(), right.data(), slots.data(), mask, frames);
            break;
        case Output::block:
            separate.assign(SoundEngine::slotCount, std::vector<float>(static_cast<size_t>(frames), -7.0f));
            block.separateFlags = static_cast<uint32_t>(mask);
            // The assignment above may move the buffers, so the destinations must be set again on
            // every call. Slots without a flag get a null destination.
            for (int k = 0; k < SoundEngine::slotCount; ++k)
                block.destinations[k] = (mask >> k) & 1 ? separate[static_cast<size_t>(k)].data() : nullptr;
            renderEngineBlock(block, engine, left.data(), right.data(), frames);
            break;
        }
        for (int i = 0; i < frames; ++i)
        {
            const auto f = static_cast<size_t>(i);
            out.push_back(left[f]);
            if (scenario.output != Output::mono)
                out.push_back(right[f]);
            if (scenario.output == Output::separate)
                for (int k = 0; k < SoundEngine::slotCount; ++k)
                    out.push_back(slots[f * SoundEngine::slotCount + static_cast<size_t>(k)]);
            // Only flagged slots are appended, since the others have no destination and would add
            // nothing but the fill value.
            if (scenario.output == Output::block)
                for (int k = 0; k < SoundEngine::slotCount; ++k)
                    if ((mask >> k) & 1)
                        out.push_back(separate[static_cast<size_t>(k)][f]);
        }
    }
};
} // namespace

int engineScenarioCount() noexcept
{
    return static_cast<int>(scenarios().size());
}

// The index is not checked and must lie from 0 to engineScenarioCount() - 1. The view points into
// the shared list and needs no copy.
std::string_view engineScenarioName(int index) noexcept
{
    return scenarios()[static_cast<size_t>(index)].name;
}

// Works on bit patterns, so any change in a value counts, even between 0.0 and -0.0. The hash
// covers the whole stream in order, while the probes and the peak give a hint of where and how
// much two streams differ.
EngineFingerprint fingerprintOf(std::string_view name, const std::vector<float>& values) noexcept
{
    const auto bitsOf = [](float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    EngineFingerprint print{name, values.size(), 14695981039346656037ull, {}, 0};
    float peak = 0.0f;
    for (const float value : values)
    {
        const uint32_t bits = bitsOf(value);
        // Takes the low byte first by shifting, so the hash does not depend on the machine's byte
        // order.
        for (int byte = 0; byte < 4; ++byte)
        {
            print.hash ^= (bits >> (8 * byte)) & 0xFFu;
            print.hash *= 1099511628211ull;
        }
        // A NaN leaves the peak as it was, because the comparison inside std::max is false; the
        // hash still records it.
        peak = std::max(peak, std::fabs(value));
    }
    // Probes sit at fifths of the stream: with 180000 values the first is at 36000. This stays in
    // range for up to four probes; a fifth would read just past the end. An empty stream leaves
    // them at zero.
    for (size_t k = 0; k < print.probes.size(); ++k)
        if (!values.empty())
            print.probes[k] = bitsOf(values[values.size() * (k + 1) / 5]);
    print.peak = bitsOf(peak);
    return print;
}

// Each call builds a new engine, so the same arguments give the same stream whatever was rendered
// before. A callLimit of zero or less uses the scenario's own limit.
std::vector<float> renderEngineScenario(int index, int callLimit)
{
    const Scenario& scenario = scenarios()[static_cast<size_t>(index)];
    // Players keep pointers into these vectors, so the recordings are static and stay constant
    // after they are built.
    static const Recordings recordings;
    auto engine = std::make_unique<SoundEngine>();
    SoundEngine::init(*engine, scenario.engineRate);
    for (int player = 0; player < samplePlayerCount; ++player)
    {
        const auto& data = recordings.samples[static_cast<size_t>(player)];
        SoundEngine::setSample(*engine, player, data.data(), static_cast<int32_t>(data.size()));
    }
    auto block = std::make_unique<BlockRenderer>();
    *block = BlockRenderer{};
    resetBlockRenderer(*block, scenario.deviceRate);

    std::vector<Event> events = scenario.events;
    // The sort must be stable: it compares frames only, and events sharing a frame have to keep
    // their listed order, such as setting, hit, retune.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });

    const int limit = callLimit > 0 ? callLimit : scenario.callLimit;
    // Used only to reserve memory. Separate output gives 2 + 11 = 13 values per frame; block
    // output with mask 0x180 gives 4.
    const int perFrame = (scenario.output == Output::mono ? 1 : 2)
                         + (scenario.output == Output::separate ? SoundEngine::slotCount : 0)
                         + (scenario.output == Output::block ? flaggedCount(scenario.separateMask) : 0);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(scenario.frames) * static_cast<size_t>(perFrame));
    Renderer renderer{scenario, *engine, *block, {}, {}, {}, {}};

    size_t next = 0;
    int frame = 0;
    while (frame < scenario.frames)
    {
        // Everything due at this frame is applied before it is rendered. Events at or after the
        // scenario's last frame count are not reached.
        while (next < events.size() && events[next].frame <= frame)
            apply(*engine, events[next++]);
        int end = std::min(scenario.frames, frame + limit);
        // A call never runs past the next event, so changes land on their exact frame whatever the
        // limit. With a limit of 300 and events at 0 and 500, the calls cover 300 frames, then
        // 200, then up to 300 again. The next event is always later than the current frame here,
        // so each pass renders at least one frame.
        if (next < events.size())
            end = std::min(end, events[next].frame);
        renderer.render(end - frame, out);
        frame = end;
    }
    return out;
}
} // namespace marrow
