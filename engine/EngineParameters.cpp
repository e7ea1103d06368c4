// Parameter access of the sound engine: every key the engine knows, where its
// value lives, how it is clamped and what has to be recomputed after a change.

#include "engine/ParameterKeys.h"
#include "engine/SoundEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

namespace marrow
{
namespace
{
// What applyRule does to a value before it is stored. The clamps limit the range but do not round,
// so a `dist_type` of 2.5 stays 2.5. A plain field takes whatever finite value it is given, so the
// code that reads it has to cope with odd ones, as updateDelayTime does with tempos of 20 or
// below.
enum class Rule
{
    plain,      // stored as it is
    unit,       // clamped to 0..1
    shaperType, // clamped to 0..6
    masterDist, // clamped to 0..7
    division,   // clamped to 0..15
    onOff,      // 1 at 0.5 and above, else 0
};

// What runEffect recomputes once the new value is in place. A field needs an effect here when
// something derived from it, such as filter coefficients or `timeMs`, is kept beside the settings;
// with `none` the stored number is all that changes.
enum class Effect
{
    none,
    drumFilters,
    rimFilters,
    clapFilter,
    reverbFilter,
    delayFilter,
    delayTime,
    pingPong,
};

// One row of a parameter table. The member pointer lets the same lookup and store code serve every
// settings record, at the price that each field reachable by key must be a float, switches
// included.
template <class Record>
struct Field
{
    std::string_view name;
    float Record::*member;
    Rule rule;
    Effect effect;
};

// Suffixes after the drum voice prefix ("bd_c_" .. "ht_c_"). Any change
// redesigns the voice's click low-pass and noise high-pass.
constexpr std::array<Field<DrumVoiceSettings>, 15> drumFields{{
    {"tune", &DrumVoiceSettings::tune, Rule::plain, Effect::drumFilters},
    {"sweep_depth", &DrumVoiceSettings::sweepDepth, Rule::plain, Effect::drumFilters},
    {"sweep_time", &DrumVoiceSettings::sweepTime, Rule::plain, Effect::drumFilters},
    {"decay", &DrumVoiceSettings::decay, Rule::plain, Effect::drumFilters},
    {"attack", &DrumVoiceSettings::attack, Rule::plain, Effect::drumFilters},
    {"click_tone", &DrumVoiceSettings::clickTone, Rule::plain, Effect::drumFilters},
    {"drive", &DrumVoiceSettings::drive, Rule::plain, Effect::drumFilters},
    {"level", &DrumVoiceSettings::level, Rule::plain, Effect::drumFilters},
    {"dist_type", &DrumVoiceSettings::distType, Rule::plain, Effect::drumFilters},
    {"tune2", &DrumVoiceSettings::tune2, Rule::plain, Effect::drumFilters},
    {"osc2_mix", &DrumVoiceSettings::osc2Mix, Rule::plain, Effect::drumFilters},
    {"snappy", &DrumVoiceSettings::snappy, Rule::plain, Effect::drumFilters},
    {"noise_decay", &DrumVoiceSettings::noiseDecay, Rule::plain, Effect::drumFilters},
    {"noise_hp", &DrumVoiceSettings::noiseHp, Rule::plain, Effect::drumFilters},
    {"pitch_mod", &DrumVoiceSettings::pitchMod, Rule::plain, Effect::drumFilters},
}};

// After "rs_".
constexpr std::array<Field<RimShotSettings>, 8> rimFields{{
    {"decay", &RimShotSettings::decay, Rule::plain, Effect::none},
    {"volume", &RimShotSettings::volume, Rule::plain, Effect::none},
    {"saturation", &RimShotSettings::saturation, Rule::plain, Effect::none},
    {"noise", &RimShotSettings::noise, Rule::plain, Effect::none},
    {"tune", &RimShotSettings::tune, Rule::plain, Effect::rimFilters},
    {"tune2", &RimShotSettings::tune2, Rule::plain, Effect::rimFilters},
    {"res", &RimShotSettings::res, Rule::plain, Effect::rimFilters},
    {"dist_type", &RimShotSettings::distType, Rule::shaperType, Effect::none},
}};

// After "hc_".
constexpr std::array<Field<ClapSettings>, 8> clapFields{{
    {"decay", &ClapSettings::decay, Rule::plain, Effect::none},
    {"spread", &ClapSettings::spread, Rule::plain, Effect::none},
    {"volume", &ClapSettings::volume, Rule::plain, Effect::none},
    {"tone_decay", &ClapSettings::toneDecay, Rule::plain, Effect::none},
    {"tail", &ClapSettings::tail, Rule::plain, Effect::none},
    {"drive", &ClapSettings::drive, Rule::plain, Effect::none},
    {"tune", &ClapSettings::tune, Rule::plain, Effect::clapFilter},
    {"dist_type", &ClapSettings::distType, Rule::shaperType, Effect::none},
}};

// After a player prefix.
constexpr std::array<Field<SamplePlayerSettings>, 6> playerFields{{
    {"decay", &SamplePlayerSettings::decay, Rule::plain, Effect::none},
    {"volume", &SamplePlayerSettings::volume, Rule::plain, Effect::none},
    {"pitch", &SamplePlayerSettings::pitch, Rule::plain, Effect::none},
    {"decay_closed", &SamplePlayerSettings::decayClosed, Rule::plain, Effect::none},
    {"drive", &SamplePlayerSettings::drive, Rule::plain, Effect::none},
    {"dist_type", &SamplePlayerSettings::distType, Rule::shaperType, Effect::none},
}};

// Whole keys; the reverb settings live in both instances.
constexpr std::array<Field<ReverbSettings>, 4> reverbFields{{
    {"rev_decay", &ReverbSettings::decay, Rule::plain, Effect::none},
    {"rev_tone", &ReverbSettings::tone, Rule::plain, Effect::none},
    {"rev_level", &ReverbSettings::level, Rule::plain, Effect::none},
    {"rev_hpf", &ReverbSettings::hpf, Rule::plain, Effect::reverbFilter},
}};

// A row's position in its table is the `field` number carried by Binding and EngineParameter, so
// rows may be reordered only as long as no handle or number outlives the change. Division and
// tempo share an effect because `timeMs` depends on both.
constexpr std::array<Field<DelaySettings>, 6> delayFields{{
    {"dly_time", &DelaySettings::time, Rule::division, Effect::delayTime},
    {"dly_bpm", &DelaySettings::bpm, Rule::plain, Effect::delayTime},
    {"dly_fdbk", &DelaySettings::feedback, Rule::plain, Effect::none},
    {"dly_tone", &DelaySettings::tone, Rule::plain, Effect::none},
    {"dly_level", &DelaySettings::level, Rule::plain, Effect::none},
    {"dly_hpf", &DelaySettings::hpf, Rule::plain, Effect::delayFilter},
}};

constexpr std::array<Field<MasterSection>, 4> masterFields{{
    {"master_drive", &MasterSection::drive, Rule::plain, Effect::none},
    {"volume", &MasterSection::volume, Rule::plain, Effect::none},
    {"master_dist", &MasterSection::dist, Rule::masterDist, Effect::none},
    {"master_comp", &MasterSection::comp, Rule::unit, Effect::none},
}};

// These members sit directly in the engine. The two switches are floats that Rule::onOff reduces
// to exactly 0 or 1.
constexpr std::array<Field<SoundEngine>, 4> globalFields{{
    {"accent", &SoundEngine::accent, Rule::plain, Effect::none},
    {"vel_depth", &SoundEngine::velDepth, Rule::unit, Effect::none},
    {"hat_choke", &SoundEngine::hatChoke, Rule::onOff, Effect::none},
    {"dly_pp", &SoundEngine::pingPong, Rule::onOff, Effect::pingPong},
}};

// Key prefix of each engine slot, for pans and sends.
constexpr std::array<std::string_view, SoundEngine::slotCount> slotPrefixes{
    "bd_c_", "sd_c_", "lt_c_", "mt_c_", "ht_c_", "rs_", "hc_", "ohh_", "chh_", "rc_", "cr_"};

// Key prefix of each sample player.
constexpr std::array<std::string_view, samplePlayerCount> playerPrefixes{"ohh_", "rc_", "cr_", "chh_"};

// Group 0 is reserved for "no parameter" in EngineParameter.
enum class Group : uint8_t
{
    pan = 1,
    reverbSend,
    delaySend,
    // Reached by the key `ohh_decay_closed`, but it addresses the `decay` of the player that
    // serves the closed-hat slot.
    closedHatDecay,
    drum,
    rimShot,
    clap,
    player,
    reverb,
    delay,
    master,
    global,
};

// A key in resolved form. What `slot` counts depends on the group: `chh_pan` gives engine slot 8,
// while `chh_decay` gives player 3, because the players are listed in another order than the
// slots. Groups with a single target ignore it in fieldOf.
struct Binding
{
    Group group;
    int slot;  // engine slot, drum voice or player
    int field; // index into the group's field table
};

// Linear search for an exact name, so `tune` does not match `tune2`. The index found is valid only
// for the table that was searched, which is why the group must travel with it.
template <class Record, size_t N>
std::optional<int> findField(const std::array<Field<Record>, N>& fields, std::string_view name)
{
    for (size_t i = 0; i < N; ++i)
        if (fields[i].name == name)
            return static_cast<int>(i);
    return std::nullopt;
}

// Resolves a key by trying pans and sends, then the one special key, then the prefixed voice
// tables, then the whole keys. Example: `sd_c_tune2` matches the prefix of slot 1, its rest is no
// pan or send, and the drum loop then finds row 9, giving {drum, 1, 9}.
std::optional<Binding> bindKey(std::string_view key)
{
    for (int slot = 0; slot < SoundEngine::slotCount; ++slot)
    {
        const std::string_view prefix = slotPrefixes[static_cast<size_t>(slot)];
        // No slot prefix is the beginning of another, so at most one slot gets past this test. A
        // rest that is none of the three names below is not an error yet: the key goes on to the
        // tables.
        if (!key.starts_with(prefix))
            continue;
        const std::string_view rest = key.substr(prefix.size());
        if (rest == "pan")
            return Binding{Group::pan, slot, 0};
        if (rest == "rev")
            return Binding{Group::reverbSend, slot, 0};
        if (rest == "dly")
            return Binding{Group::delaySend, slot, 0};
    }
    // This must come before the player loop. There `ohh_` plus the row `decay_closed` would also
    // match and bind the key to the open-hat player's own `decayClosed`.
    if (key == "ohh_decay_closed")
        return Binding{Group::closedHatDecay, samplePlayerForSlot(slotIndex(EngineSlot::closedHat)), 0};
    // The voice number doubles as an index into slotPrefixes, which works because the drum voices
    // come first there, in voice order.
    for (int voice = 0; voice < drumVoiceCount; ++voice)
    {
        const std::string_view prefix = slotPrefixes[static_cast<size_t>(voice)];
        if (key.starts_with(prefix))
            if (const auto field = findField(drumFields, key.substr(prefix.size())))
                return Binding{Group::drum, voice, *field};
    }
    if (key.starts_with("rs_"))
        if (const auto field = findField(rimFields, key.substr(3)))
            return Binding{Group::rimShot, slotIndex(EngineSlot::rimShot), *field};
    if (key.starts_with("hc_"))
        if (const auto field = findField(clapFields, key.substr(3)))
            return Binding{Group::clap, slotIndex(EngineSlot::clap), *field};
    // Uses playerPrefixes, not slotPrefixes, so that the number returned indexes engine.players
    // directly.
    for (int player = 0; player < samplePlayerCount; ++player)
    {
        const std::string_view prefix = playerPrefixes[static_cast<size_t>(player)];
        if (key.starts_with(prefix))
            if (const auto field = findField(playerFields, key.substr(prefix.size())))
                return Binding{Group::player, player, *field};
    }
    if (const auto field = findField(reverbFields, key))
        return Binding{Group::reverb, 0, *field};
    if (const auto field = findField(delayFields, key))
        return Binding{Group::delay, 0, *field};
    if (const auto field = findField(masterFields, key))
        return Binding{Group::master, 0, *field};
    if (const auto field = findField(globalFields, key))
        return Binding{Group::global, 0, *field};
    // An unknown key ends up as an empty handle in findParameter, and the setters and getParameter
    // answer it with false.
    return std::nullopt;
}

// Expects a finite value: std::clamp does not filter out a NaN. setParameter and takesLock make
// that check before anything reaches this point.
float applyRule(Rule rule, float value)
{
    switch (rule)
    {
    case Rule::unit:
        return std::clamp(value, 0.0f, 1.0f);
    case Rule::shaperType:
        return std::clamp(value, 0.0f, 6.0f);
    case Rule::masterDist:
        return std::clamp(value, 0.0f, 7.0f);
    case Rule::division:
        return std::clamp(value, 0.0f, 15.0f);
    case Rule::onOff:
        return value >= 0.5f ? 1.0f : 0.0f;
    case Rule::plain:
        break;
    }
    return value;
}

// Pan position of a -1..1 value (the controller-map row of every pan key).
uint8_t panPosition(float value)
{
    // Maps -1..1 to 0..127 and adds a half so that the cast below rounds to nearest: -1 gives 0.5
    // and becomes 0, 0 gives 64, 1 gives 127.5 and becomes 127.
    const float position = (value + 1.0f) / 2.0f * 127.0f + 0.5f;
    // Written as a negated comparison so that a NaN also lands on 0 along with values too far
    // left.
    if (!(position >= 0.0f))
        return 0;
    // Limited while still a float, because casting a float outside the range of uint8_t is
    // undefined behaviour.
    return static_cast<uint8_t>(position >= 127.0f ? 127.0f : position);
}

// Where a field of a group lives (float* or const float*, following the
// engine); for the reverb this is the left instance.
template <class Engine>
auto fieldOf(Engine& engine, const Binding& b) -> decltype(&engine.sampleRate)
{
    const auto field = static_cast<size_t>(b.field);
    switch (b.group)
    {
    case Group::reverbSend:
        return &engine.reverbSend[b.slot];
    case Group::delaySend:
        return &engine.delaySend[b.slot];
    case Group::closedHatDecay:
        // For this group `slot` already holds a player index, set by bindKey.
        return &engine.players[b.slot].settings.decay;
    case Group::drum:
        return &(engine.drums[b.slot].settings.*drumFields[field].member);
    case Group::rimShot:
        return &(engine.rimShot.settings.*rimFields[field].member);
    case Group::clap:
        return &(engine.clap.settings.*clapFields[field].member);
    case Group::player:
        return &(engine.players[b.slot].settings.*playerFields[field].member);
    case Group::reverb:
        return &(engine.reverbLeft.settings.*reverbFields[field].member);
    case Group::delay:
        return &(engine.delay.settings.*delayFields[field].member);
    case Group::master:
        return &(engine.master.*masterFields[field].member);
    case Group::global:
        return &(engine.*globalFields[field].member);
    case Group::pan:
        break;
    }
    // Pans are kept as 0..127 positions and have no float to point at. Callers handle Group::pan
    // before calling, since they dereference the result without a test.
    return nullptr;
}

struct RuleAndEffect
{
    Rule rule;
    Effect effect;
};

// The clamp and the follow-up work for a binding, taken from its table row. Sends have no table,
// so their 0..1 range is given here.
RuleAndEffect ruleOf(const Binding& b)
{
    const auto field = static_cast<size_t>(b.field);
    switch (b.group)
    {
    case Group::reverbSend:
    case Group::delaySend:
        return {Rule::unit, Effect::none};
    case Group::drum:
        return {drumFields[field].rule, drumFields[field].effect};
    case Group::rimShot:
        return {rimFields[field].rule, rimFields[field].effect};
    case Group::clap:
        return {clapFields[field].rule, clapFields[field].effect};
    case Group::player:
        return {playerFields[field].rule, playerFields[field].effect};
    case Group::reverb:
        return {reverbFields[field].rule, reverbFields[field].effect};
    case Group::delay:
        return {delayFields[field].rule, delayFields[field].effect};
    case Group::master:
        return {masterFields[field].rule, masterFields[field].effect};
    case Group::global:
        return {globalFields[field].rule, globalFields[field].effect};
    // Pans are converted by panPosition before any rule is asked for, and the closed-hat decay is
    // plain, as `decay` is in the player table.
    case Group::pan:
    case Group::closedHatDecay:
        break;
    }
    return {Rule::plain, Effect::none};
}

// Must run after the new value is stored, because the redesign functions read the settings
// themselves. `previous` is the value from before the store and matters only to the ping-pong
// switch.
void runEffect(SoundEngine& engine, const Binding& b, Effect effect, float previous)
{
    const float sr = engine.sampleRate;
    switch (effect)
    {
    case Effect::drumFilters:
        redesignDrumVoiceFilters(engine.drums[b.slot], sr);
        break;
    case Effect::rimFilters:
        redesignRimShotFilters(engine.rimShot, sr);
        break;
    case Effect::clapFilter:
        redesignClapFilter(engine.clap, sr);
        break;
    case Effect::reverbFilter:
        // Both instances keep their own copy of the settings and their own filter, so the right
        // copy has to be written before this point; storeValue sees to that.
        redesignReverbFilter(engine.reverbLeft, sr);
        redesignReverbFilter(engine.reverbRight, sr);
        break;
    case Effect::delayFilter:
        redesignDelayFilter(engine.delay, sr);
        break;
    case Effect::delayTime:
        updateDelayTime(engine.delay, sr);
        break;
    // Rule::onOff makes the exact comparisons reliable. Only the change from 0 to 1 clears;
    // storing 1 over 1 leaves the repeats running.
    case Effect::pingPong:
        // Switching ping-pong on starts the right line from silence.
        if (previous == 0.0f && engine.pingPong == 1.0f)
            clearDelayRight(engine.delay);
        break;
    case Effect::none:
        break;
    }
}

// Undoes the packing of findParameter. The handle must be valid, as group 0 matches no Group
// value.
Binding bindingOf(EngineParameter parameter)
{
    return Binding{static_cast<Group>(parameter.group), parameter.slot, parameter.field};
}

// Stores a finite physical value of a valid handle with its clamp and side
// effects, whatever locks hold.
void storeValue(SoundEngine& engine, EngineParameter parameter, float value)
{
    const Binding binding = bindingOf(parameter);
    if (binding.group == Group::pan)
    {
        // A pan has neither a float field nor an effect, so it is finished here.
        engine.pan[binding.slot] = panPosition(value);
        return;
    }
    const auto [rule, effect] = ruleOf(binding);
    float* field = fieldOf(engine, binding);
    // Read before the store below, because runEffect needs the old value to recognise a switch
    // being turned on.
    const float previous = *field;
    *field = applyRule(rule, value);
    // fieldOf points only at the left reverb. The value is copied after its rule was applied,
    // which keeps the two instances equal.
    if (binding.group == Group::reverb)
        engine.reverbRight.settings.*reverbFields[static_cast<size_t>(binding.field)].member = *field;
    runEffect(engine, binding, effect, previous);
}

// The physical value stored for a binding, as getParameter reads it.
float storedValue(const SoundEngine& engine, const Binding& binding)
{
    // The inverse of panPosition, exact enough that a stored position survives being read, held
    // and stored again: 64 reads as about 0.0079 and converts back to 64. A centred pan therefore
    // does not read as exactly 0.
    if (binding.group == Group::pan)
        return -1.0f + 2.0f * (static_cast<float>(engine.pan[binding.slot]) / 127.0f);
    return *fieldOf(engine, binding);
}

// A value as storing it would leave it, for a knob that is held aside.
float heldForm(const Binding& binding, float value)
{
    // Passing through the 0..127 position gives a held pan the same steps as a stored one, so
    // getParameter returns the same number in both cases.
    if (binding.group == Group::pan)
        return -1.0f + 2.0f * (static_cast<float>(panPosition(value)) / 127.0f);
    return applyRule(ruleOf(binding).rule, value);
}

// Where a locked hit holds a parameter's knob value aside; slot -1 when none
// does.
struct HeldKnob
{
    int slot = -1;
    int index = 0;
};

// Searches the knobs of the slots marked in `heldSlots` and returns the first match. With no bit
// set the loop does not run, so this costs next to nothing while no locks are active.
HeldKnob findHeldKnob(const SoundEngine& engine, EngineParameter parameter)
{
    // `slots & (slots - 1)` drops the lowest set bit, so only marked slots are visited, in rising
    // order: 0b100010 visits slot 1, then slot 5.
    for (uint32_t slots = engine.heldSlots; slots != 0; slots &= slots - 1)
    {
        const int slot = std::countr_zero(slots);
        const HeldKnobs& knobs = engine.held[slot];
        for (int i = 0; i < knobs.count; ++i)
            if (knobs.parameters[i] == parameter)
                return {slot, i};
    }
    return {};
}

// The locks a hit takes: the first soundLockCount, valid and finite.
bool takesLock(const SoundLock& lock)
{
    return lock.parameter.isValid() && std::isfinite(lock.value);
}

// Applies the same takesLock test as the storing loop of applySoundLocks. If an unusable lock
// counted here, its knob would stay held while nothing new was stored, and the previous hit's
// value would keep sounding.
bool locks(std::span<const SoundLock> hitLocks, EngineParameter parameter)
{
    for (const SoundLock& lock : hitLocks)
        if (lock.parameter == parameter && takesLock(lock))
            return true;
    return false;
}
} // namespace

// Resolves a key once into a small handle, so that repeated changes can skip the string search. An
// unknown key gives a default handle, which the setters reject. A negative controller row means
// that positions are not converted through the controller map.
EngineParameter SoundEngine::findParameter(std::string_view key) noexcept
{
    const auto binding = bindKey(key);
    if (!binding)
        return {};
    EngineParameter parameter;
    parameter.group = static_cast<uint8_t>(binding->group);
    parameter.slot = static_cast<uint8_t>(binding->slot);
    parameter.field = static_cast<uint8_t>(binding->field);
    parameter.discrete = isDiscreteKey(key);
    parameter.controllerRow = static_cast<int16_t>(controllerRowForKey(key));
    return parameter;
}

bool SoundEngine::setParameter(SoundEngine& engine, std::string_view key, float value) noexcept
{
    return setParameter(engine, findParameter(key), value);
}

// Returns false and changes nothing for an invalid handle or a value that is not finite; otherwise
// the value is accepted, even if a lock delays its effect.
bool SoundEngine::setParameter(SoundEngine& engine, EngineParameter parameter, float value) noexcept
{
    if (!parameter.isValid() || !std::isfinite(value))
        return false;
    // While a hit's lock covers this parameter, the new value replaces only the knob held aside,
    // and the locked value keeps sounding. Effects such as a filter redesign wait until
    // applySoundLocks puts the knob back through storeValue.
    if (const HeldKnob knob = findHeldKnob(engine, parameter); knob.slot >= 0)
    {
        engine.held[knob.slot].values[knob.index] = heldForm(bindingOf(parameter), value);
        return true;
    }
    storeValue(engine, parameter, value);
    return true;
}

bool SoundEngine::setParameterPosition(SoundEngine& engine, std::string_view key, float position) noexcept
{
    return setParameterPosition(engine, findParameter(key), position);
}

// Takes a controller position of 0..127 and stores the physical value that the parameter's map row
// assigns to it.
bool SoundEngine::setParameterPosition(SoundEngine& engine, EngineParameter parameter, float position) noexcept
{
    if (!parameter.isValid())
        return false;
    const int row = parameter.controllerRow;
    // Without a map row, or for a discrete parameter, the number is already the value itself.
    // setParameter does the finiteness check in that case.
    if (parameter.discrete || row < 0)
        return setParameter(engine, parameter, position);
    // Needed before the rounding, where a NaN would fail both comparisons and quietly become
    // position 0.
    if (!std::isfinite(position))
        return false;
    // Rounds to the nearest whole position and limits it before the cast: 63.4 gives 63, 63.5
    // gives 64, -3 gives 0 and 300 gives 127.
    const float rounded = position + 0.5f;
    const int p = rounded >= 127.0f ? 127 : (rounded >= 0.0f ? static_cast<int>(rounded) : 0);
    // Recorded even when a lock holds the parameter, because it describes the knob and not what is
    // sounding.
    engine.controllerPositions[row] = static_cast<uint8_t>(p);
    const float value = positionToValue(controllerMap()[static_cast<size_t>(row)], static_cast<float>(p));
    return setParameter(engine, parameter, value);
}

bool SoundEngine::getParameter(const SoundEngine& engine, std::string_view key, float& out) noexcept
{
    // The tempo can be set by key but is not readable here. As with an unknown key, `out` keeps
    // its old contents.
    if (key == "dly_bpm")
        return false;
    const auto binding = bindKey(key);
    if (!binding)
        return false;
    // The test spares the second key lookup in findParameter when no slot holds anything.
    if (engine.heldSlots != 0)
    {
        // The knob's value, not the one a locked hit sounds with.
        if (const HeldKnob knob = findHeldKnob(engine, findParameter(key)); knob.slot >= 0)
        {
            out = engine.held[knob.slot].values[knob.index];
            return true;
        }
    }
    out = storedValue(engine, *binding);
    return true;
}

// The conversion of setParameterPosition without storing anything; the two must round alike, or a
// value worked out here would differ from the one the same position stores. No rule is applied to
// the result.
float SoundEngine::valueOfPosition(EngineParameter parameter, float position) noexcept
{
    if (!parameter.isValid())
        return 0.0f;
    const int row = parameter.controllerRow;
    // A position that is not finite is returned as it came, and setParameter or takesLock will
    // refuse it later.
    if (parameter.discrete || row < 0 || !std::isfinite(position))
        return position;
    const float rounded = position + 0.5f;
    const int p = rounded >= 127.0f ? 127 : (rounded >= 0.0f ? static_cast<int>(rounded) : 0);
    return positionToValue(controllerMap()[static_cast<size_t>(row)], static_cast<float>(p));
}

// The knobs the slot held and this hit does not lock go back first; then
// every lock of the hit is stored, the knob it replaces held aside (a knob
// already held stays held: it is still the knob's value).
void applySoundLocks(SoundEngine& engine, int slot, std::span<const SoundLock> hitLocks) noexcept
{
    // Also bounds the held list. Each entry that remains belongs to a different parameter locked
    // by this hit, so there are never more entries than locks.
    hitLocks = hitLocks.first(std::min(hitLocks.size(), static_cast<size_t>(soundLockCount)));
    HeldKnobs& held = engine.held[slot];
    const uint32_t bit = 1u << slot;
    // The slot's count means something only while its bit is set; otherwise it is reset to 0
    // below.
    if ((engine.heldSlots & bit) != 0)
    {
        // Compacts the list in place; `kept` never passes `i`, so no unread entry is overwritten.
        // Example: the slot holds tune 205 and decay 320, and the new hit locks only decay to 500.
        // Tune goes back to 205, decay moves to entry 0 still holding 320, and the loop further
        // down stores 500.
        int kept = 0;
        for (int i = 0; i < held.count; ++i)
        {
            if (locks(hitLocks, held.parameters[i]))
            {
                held.parameters[kept] = held.parameters[i];
                held.values[kept] = held.values[i];
                ++kept;
            }
            else
                storeValue(engine, held.parameters[i], held.values[i]);
        }
        held.count = static_cast<uint8_t>(kept);
    }
    else
        held.count = 0;

    uint32_t stored = 0; // held entries this hit has set
    for (const SoundLock& lock : hitLocks)
    {
        if (!takesLock(lock))
            continue;
        // Looks for an entry that already holds this parameter; ending at `held.count` means there
        // is none.
        int index = 0;
        while (index < held.count && !(held.parameters[index] == lock.parameter))
            ++index;
        if (index == held.count)
        {
            held.parameters[index] = lock.parameter;
            // Has to be read before storeValue below overwrites it. For an entry that was already
            // held this step is skipped, since the engine then contains the last hit's lock and
            // not the knob.
            held.values[index] = storedValue(engine, bindingOf(lock.parameter));
            ++held.count;
        }
        else if (((stored >> index) & 1u) != 0)
            continue; // the same parameter twice: the first lock counts
        // Marks the entry as set by this hit. With two locks of one parameter, 1 and then 2, the
        // second finds its bit set and is passed over, so 1 stays.
        stored |= 1u << index;
        storeValue(engine, lock.parameter, lock.value);
    }
    // Keeps the bit equal to "this slot holds something", which findHeldKnob and getParameter rely
    // on. A hit without usable locks has put every knob back by now and clears it.
    if (held.count > 0)
        engine.heldSlots |= bit;
    else
        engine.heldSlots &= ~bit;
}
} // namespace marrow
